#pragma once
// "i": asks a logger whose recording stopped without its stop information for the sector
// after the last one it wrote.

#include <cstdint>
#include <span>

#include "connect/DataSources/Connection/CommandResponses/CR_ReadStartAndStopSectors.h"
#include "connect/DataSources/Connection/CommandResponses/CommandResponse.h"

namespace kiv {

class DatxHeader;
class KnownRecordings;

class CR_ReadStopSectorForBadStoppers : public CommandResponse {
public:
    static constexpr std::uint8_t kCommand = 'i';
    // LE24: the next sector it would write
    static constexpr std::uint32_t kReplyBytes = CR_ReadStartAndStopSectors::kReplyBytes;
    static constexpr std::uint32_t kNoSector = 0xFFFFFF;

    using RecordingFlags = CR_ReadStartAndStopSectors::RecordingFlags;

    CR_ReadStopSectorForBadStoppers(int listType, bool typeOnly) : CommandResponse(listType, typeOnly) {}

    void run(ConnectionManager& manager, bool markTimeouts) override;
    bool checkResponse(AttachedDevice& device);

    static void decode(std::span<const std::uint8_t, kReplyBytes> reply, DatxHeader& header, RecordingFlags& flags);

private:
    const KnownRecordings* known_ = nullptr;
};

}  // namespace kiv
