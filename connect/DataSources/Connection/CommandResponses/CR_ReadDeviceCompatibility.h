#pragma once
// "v": firmware version and device code. Some device codes send the firmware's high byte as a
// third byte; such a reply counts only once all three bytes are in, however they trickle in.

#include <array>
#include <cstdint>
#include <map>

#include "connect/DataSources/Connection/CommandResponses/CommandResponse.h"

namespace kiv {

class CR_ReadDeviceCompatibility : public CommandResponse {
public:
    static constexpr std::uint8_t kCommand = 'v';
    // Firmware low byte, device code; then the firmware high byte for the codes below.
    static constexpr std::uint32_t kReplyBytes = 2;
    static constexpr std::uint32_t kHighByteBytes = 1;

    void run(ConnectionManager& manager, bool markTimeouts) override;
    bool checkResponse(AttachedDevice& device);

    static bool sendsFirmwareHighByte(int deviceCode);

private:
    void request(AttachedDevice& device);
    static bool takeReply(AttachedDevice& device, std::span<const std::uint8_t> reply);
    static void store(AttachedDevice& device, std::uint8_t firmwareLow, std::uint8_t deviceCode,
                      std::uint8_t firmwareHigh);

    // Devices whose first two bytes are read and whose high byte is still to come.
    std::map<const AttachedDevice*, std::array<std::uint8_t, kReplyBytes>> awaitingHighByte_;
};

}  // namespace kiv
