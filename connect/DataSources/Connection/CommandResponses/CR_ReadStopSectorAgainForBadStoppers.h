#pragma once
// "i" once more, for a bad-stopped logger whose memory was found written past the stop it
// told: one garble that repeats can make two replies in a row agree on a stop short of the
// recording, and nothing else the logger tells gives it away. The fresh answer must tell the
// same next sector as the first; where it does not, the logger is failed for this road with
// its recording kept, to be tried again. The download asks a logger whose recording it read the
// same way, one logger at a time, once it has streamed.

#include <cstdint>
#include <optional>
#include <span>

#include "connect/DataSources/Connection/CommandResponses/CommandResponse.h"

namespace kiv {

class CR_ReadStopSectorAgainForBadStoppers : public CommandResponse {
public:
    CR_ReadStopSectorAgainForBadStoppers(int listType, bool typeOnly) : CommandResponse(listType, typeOnly) {}

    void run(ConnectionManager& manager, bool markTimeouts) override;
    bool checkResponse(AttachedDevice& device);

    static bool pendingAgain(const AttachedDevice& device);
    // Holds the logger to its first answer with the next sector `told` now (none: it told nothing
    // that could be read); whether it kept to it, logged either way.
    static bool keepsItsWord(AttachedDevice& device, std::optional<std::uint32_t> told);
    // The next sector a reply of the bad-stop search tells (0 for none at all).
    static std::uint32_t nextSectorOf(std::span<const std::uint8_t> reply);
};

}  // namespace kiv
