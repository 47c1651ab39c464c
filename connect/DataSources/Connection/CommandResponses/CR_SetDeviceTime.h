#pragma once
// "t": sets the logger's clock to the PC's time. The logger acknowledges the command byte;
// then it takes the time as four bytes, least significant first, each on its own.

#include <cstdint>
#include <set>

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
    // Whether the acknowledgement just read (with readReply) was the only byte on the line when
    // it was read. A byte behind it
    // shows that what was read may not be this logger's answer to the command (a stale byte, or
    // a reply given up on): the logger may not be waiting for the time bytes, and would read
    // them as commands. The line is then emptied and the logger's replies are in doubt.
    static bool ackStandsAlone(AttachedDevice& device);

private:
    // Loggers whose acknowledgement this try was doubted: nothing more is read from them until
    // they are asked again.
    std::set<const AttachedDevice*> doubtedAcks_;
};

}  // namespace kiv
