#pragma once
// "t": sets the logger's clock to the PC's time. The logger acknowledges the command byte;
// then it takes the time as four bytes, least significant first, each on its own.

#include <cstdint>

#include "connect/DataSources/Connection/CommandResponses/CommandResponse.h"
#include "platform/ftdi/Ftdi.h"

namespace kiv {

class CR_SetDeviceTime : public CommandResponse {
public:
    static constexpr std::uint8_t kCommand = 't';
    static constexpr std::uint32_t kAckBytes = 1;
    static constexpr int kTimeBytes = 4;
    // The logger needs this long to take in each time byte.
    static constexpr int kTimeBytePauseMs = 100;

    CR_SetDeviceTime(int listType, bool typeOnly) : CommandResponse(listType, typeOnly) {}

    void run(ConnectionManager& manager, bool markTimeouts) override;
    bool checkResponse(AttachedDevice& device);

    // The PC's time as the logger's clock counts it.
    static std::uint32_t clockValueNow();
    // Writes `value` as the four time bytes, each followed by its pause; false when one did not
    // go out.
    static bool writeTimeBytes(FT_HANDLE handle, std::uint32_t value);
};

}  // namespace kiv
