#pragma once
// Reads the sector a bad-stopped logger names as the next it would write, where it tells it
// wrote none past its first and would so be taken as empty and set up. Erased, it bears the
// logger out. Written, the logger wrote more than it tells: it is neither downloaded nor set up,
// and keeps its recording. The sector is asked for as the LED-flash read asks for one.

#include <cstdint>

#include "connect/DataSources/Connection/CommandResponses/CommandResponse.h"

namespace kiv {

class CR_ReadNextSectorForBadStoppers : public CommandResponse {
public:
    static constexpr std::uint32_t kReplyBytes = 256;

    CR_ReadNextSectorForBadStoppers(int listType, bool typeOnly) : CommandResponse(listType, typeOnly) {}

    void run(ConnectionManager& manager, bool markTimeouts) override;
    bool checkResponse(AttachedDevice& device);

    // The loggers it asks: those whose bad-stop search left a sector to read.
    static bool pendingNextSector(const AttachedDevice& device);
};

}  // namespace kiv
