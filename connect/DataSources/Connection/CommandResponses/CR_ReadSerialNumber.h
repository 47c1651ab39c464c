#pragma once
// "n": the serial digits, for a logger whose serial the handshake did not already give.

#include <cstddef>
#include <cstdint>

#include "connect/DataSources/Connection/CommandResponses/CommandResponse.h"

namespace kiv {

class CR_ReadSerialNumber : public CommandResponse {
public:
    static constexpr std::uint8_t kCommand = 'n';
    // Digit bytes for header digits 0, 2, 3, 4, an unused byte, then digit 1; a model with a
    // short serial reply leaves digit 1 out.
    static constexpr std::uint32_t kReplyBytes = 6;
    static constexpr std::uint32_t kShortReplyBytes = 5;
    // A digit byte is the digit minus this, modulo 256.
    static constexpr std::uint8_t kDigitOffset = 16;

    void run(ConnectionManager& manager, bool markTimeouts) override;
    bool checkResponse(AttachedDevice& device);

private:
    static std::uint32_t replyLength(const AttachedDevice& device);
    static bool takeReply(AttachedDevice& device, std::span<const std::uint8_t> reply);
};

}  // namespace kiv
