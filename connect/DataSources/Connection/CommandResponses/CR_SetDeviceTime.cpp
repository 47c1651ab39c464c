/*
 * Sets each pending logger's clock in two steps: the command byte goes out through runAttempts,
 * and checkResponse sends the time once the acknowledgement has come in alone. A doubted
 * acknowledgement puts the logger into doubtedAcks_, which blocks further reading until the next
 * request takes it out again.
 */
#include "connect/DataSources/Connection/CommandResponses/CR_SetDeviceTime.h"

#include "base/Log.h"
#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/Connection/CommandResponses/DeviceClock.h"
#include "connect/DataSources/Connection/SerialPrimitives.h"

namespace kiv {

namespace {
const CommandResponse::Settings kSettings{.description = "setting device time",
                                          .pollPeriodMs = 50,
                                          .timeLimitSeconds = 10,
                                          .attempts = 3,
                                          .allDevices = false,
                                          .marking = CommandResponse::Marking::IfAsked};
}  // namespace

void CR_SetDeviceTime::run(ConnectionManager& manager, bool markTimeouts)
{
    doubtedAcks_.clear();
    runAttempts(
        manager, kSettings, markTimeouts, pendingStage4,
        [this](AttachedDevice& device) {
            doubtedAcks_.erase(&device);
            // An all-erased recording offset: the logger's memory holds nothing its clock
            // would date, and its clock is left alone.
            if (!device.recordingOffsetAll255)
                commandByte(kCommand, kAckBytes)(device);
        },
        [this](AttachedDevice& device) { return checkResponse(device); });
}

bool CR_SetDeviceTime::checkResponse(AttachedDevice& device)
{
    // No command was sent to this logger, so no acknowledgement will come. Counting it as answered
    // keeps it from being timed out.
    if (device.recordingOffsetAll255) {
        device.responseReceived = true;
        return true;
    }
    // Without this, a later poll of the same round could take a late byte for the acknowledgement.
    if (doubtedAcks_.contains(&device))
        return false;
    std::uint8_t ack = 0;
    if (device.readReply(&ack, kAckBytes) != kAckBytes)
        return false;
    if (!ackStandsAlone(device)) {
        doubtedAcks_.insert(&device);
        return false;
    }

    // Worked out only after the acknowledgement, so the time spent waiting for it does not make
    // the clock late.
    const std::uint32_t value = clockValueNow();
    const bool written = writeTimeBytes(device.getFtdiHandle(), value);
    if (written)
        device.clockSetTo = value;
    // Set here because this reply does not pass through offerReply. It is set even if a write
    // failed, so the logger is not asked again, and clockSetTo then keeps its earlier value.
    device.responseReceived = true;
    return written;
}

std::uint32_t CR_SetDeviceTime::clockValueNow()
{
    DateTime now;
    now.setToNow();
    const std::int64_t seconds = device_clock::kEpoch.secondsUntil(now);
    // The remainder keeps the count below one clock period; it starts again from 0 when a period
    // is full.
    return static_cast<std::uint32_t>(seconds % device_clock::kPeriodSeconds);
}

bool CR_SetDeviceTime::ackStandsAlone(AttachedDevice& device)
{
    if (device.bytesBehindLastReply() == 0)
        return true;
    KIVLOG(WARNING) << "Device " << device.getSerialNumber()
                    << ": bytes behind the acknowledgement of setting its clock; the time is not sent on it";
    device.dropWaiting();
    device.repliesInDoubt = true;
    return false;
}

bool CR_SetDeviceTime::writeTimeBytes(FT_HANDLE handle, std::uint32_t value)
{
    bool written = true;
    for (int b = 0; b < kTimeBytes; ++b) {
        // Lowest byte first: 0x01020304 goes out as 04, 03, 02, 01. A failed byte makes the result
        // false, but the remaining bytes are still sent with their pauses.
        const auto byte = static_cast<std::uint8_t>(value >> (8 * b));
        std::uint32_t count = 0;
        if (FT_Write(handle, &byte, 1, &count) != FT_OK || count != 1)
            written = false;
        sleepMs(kTimeBytePauseMs);
    }
    return written;
}

}  // namespace kiv
