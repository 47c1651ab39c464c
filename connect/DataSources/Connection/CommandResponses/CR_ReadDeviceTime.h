#pragma once
// "u": the time the logger was last set to and the seconds it has counted since.

#include <cstdint>

#include "connect/DataSources/Connection/CommandResponses/CommandResponse.h"

namespace kiv {

class CR_ReadDeviceTime : public CommandResponse {
public:
    static constexpr std::uint8_t kCommand = 'u';
    // LE32 last set value, then LE32 seconds counted since.
    static constexpr std::uint32_t kReplyBytes = 8;

    void run(ConnectionManager& manager, bool markTimeouts) override;
    bool checkResponse(AttachedDevice& device);

private:
    static bool takeReply(AttachedDevice& device, std::span<const std::uint8_t> reply);
};

}  // namespace kiv
