#pragma once
// "j": the sector the recording stopped in. A logger that stopped without writing its stop
// information answers with no sector number; the bad-stop commands then recover it.

#include <cstdint>
#include <span>

#include "connect/DataSources/Connection/CommandResponses/CommandResponse.h"

namespace kiv {

class DatxHeader;

class CR_ReadStartAndStopSectors : public CommandResponse {
public:
    static constexpr std::uint8_t kCommand = 'j';
    static constexpr std::uint32_t kReplyBytes = 3;  // LE24 stop sector
    static constexpr std::uint8_t kNoSector = 0xFF;

    // The recording's flags this reply writes (they belong to the device's RecordingInfo).
    struct RecordingFlags {
        bool memoryEmpty = false;
        bool badStop = false;
    };

    CR_ReadStartAndStopSectors(int listType, bool typeOnly) : CommandResponse(listType, typeOnly) {}

    void run(ConnectionManager& manager, bool markTimeouts) override;
    bool checkResponse(AttachedDevice& device);

    static void decode(std::span<const std::uint8_t, kReplyBytes> reply, DatxHeader& header, RecordingFlags& flags);
};

}  // namespace kiv
