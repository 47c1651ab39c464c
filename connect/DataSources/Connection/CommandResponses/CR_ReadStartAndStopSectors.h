#pragma once
// "j": the sector the recording stopped in. A logger that stopped without writing its stop
// information answers with no sector number; the bad-stop commands then recover it.

#include <cstdint>
#include <optional>
#include <span>

#include "connect/DataSources/Connection/CommandResponses/CommandResponse.h"

namespace kiv {

class DatxHeader;
class KnownRecordings;

class CR_ReadStartAndStopSectors : public CommandResponse {
public:
    static constexpr std::uint8_t kCommand = 'j';
    static constexpr std::uint32_t kReplyBytes = 3;  // LE24 stop sector
    static constexpr std::uint8_t kNoSector = 0xFF;

    // The recording's flags this reply writes (they belong to the device's RecordingInfo).
    struct RecordingFlags {
        bool memoryEmpty = false;
        bool badStop = false;
        // The sector the bad-stop search tells as the logger's next to write.
        std::optional<std::uint32_t> nextSectorTold = std::nullopt;
    };

    using Decoder = void (*)(std::span<const std::uint8_t, kReplyBytes>, DatxHeader&, RecordingFlags&);

    CR_ReadStartAndStopSectors(int listType, bool typeOnly) : CommandResponse(listType, typeOnly) {}

    void run(ConnectionManager& manager, bool markTimeouts) override;
    bool checkResponse(AttachedDevice& device);

    static void decode(std::span<const std::uint8_t, kReplyBytes> reply, DatxHeader& header, RecordingFlags& flags);

    // Reads a sector reply and lets `decodeReply` write it into the device's recording entry. The
    // bad-stop search answers in the same form, so it reads its reply here too. A recording that
    // `known` holds (one a set-up that did not end may have left under a new parameter block) is
    // held to the sectors it can fill as it was made.
    static bool readSectorReply(CommandResponse& command, AttachedDevice& device, Decoder decodeReply,
                                const KnownRecordings* known);

private:
    const KnownRecordings* known_ = nullptr;
};

}  // namespace kiv
