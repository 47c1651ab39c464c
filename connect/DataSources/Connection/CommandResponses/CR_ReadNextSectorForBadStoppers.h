#pragma once
// Looks at the sector a bad-stopped logger told as the next it would write, where it told it
// had written nothing: memory written there says the answer may not be the logger's, and the
// logger is asked for its stop once more (CR_ReadStopSectorAgainForBadStoppers) before its
// recording is taken as empty. A look that brings nothing says nothing: a memory may end there.

#include <cstdint>

#include "connect/DataSources/Connection/CommandResponses/CommandResponse.h"

namespace kiv {

class CR_ReadNextSectorForBadStoppers : public CommandResponse {
public:
    static constexpr std::uint32_t kReplyBytes = 256;

    CR_ReadNextSectorForBadStoppers(int listType, bool typeOnly) : CommandResponse(listType, typeOnly) {}

    void run(ConnectionManager& manager, bool markTimeouts) override;
    bool checkResponse(AttachedDevice& device);

    // A logger whose bad-stop search told it had written nothing.
    static bool pendingLook(const AttachedDevice& device);
};

}  // namespace kiv
