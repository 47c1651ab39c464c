/*
 * Asks stage-4 loggers for the "x" block and works out when the recording started, when it stopped
 * and why. A confirmed reply is decoded into the recording header in two steps: the raw offsets,
 * counts and status bytes first, then the calendar times derived from them against the PC's
 * current time. The log lines come last because they print those derived times.
 */
#include "connect/DataSources/Connection/CommandResponses/CR_ReadRecordingInformation.h"

#include <array>
#include <sstream>
#include <string>

#include "base/Log.h"
#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/Connection/CommandResponses/DeviceClock.h"
#include "connect/DataSources/Connection/CommandResponses/RecordingHeaderAccess.h"
#include "connect/DataSources/Connection/CommandResponses/ReplyFields.h"
#include "connect/DataSources/Connection/SerialPrimitives.h"
#include "core/parse/DatxHeader.h"

namespace kiv {

namespace {
const CommandResponse::Settings kSettings{.description = "reading recording information",
                                          .pollPeriodMs = 50,
                                          .timeLimitSeconds = 10,
                                          .attempts = 3,
                                          .allDevices = false,
                                          .marking = CommandResponse::Marking::IfAsked,
                                          .confirmation = CommandResponse::Confirmation::Always};
constexpr std::array<int, 6> kStopReasons{0, 2, 3, 64, 128, 255};

// Splits the stuck-accelerometer bit from the stop reason: 0x12 sets accelStuck and leaves reason
// 2. 0xFF is kept whole, since it contains that bit too and would otherwise become 0xEF, which is
// not a known reason. A value outside kStopReasons gives -1. accelStuck is only ever set here, not
// cleared.
void decodeStopByte(std::uint8_t stopByte, DatxHeader& header)
{
    int value = stopByte;
    if (stopByte != CR_ReadRecordingInformation::kNoStopByte && (stopByte & CR_ReadRecordingInformation::kAccelStuckBit)) {
        header.accelStuck = true;
        value &= ~CR_ReadRecordingInformation::kAccelStuckBit;
    }
    header.stopReason = -1;
    for (int reason : kStopReasons)
        if (value == reason)
            header.stopReason = reason;
}

// Start and stop from the logger's clock. The clock runs modulo its period, so a start
// that would lie years back is moved on by whole periods, and the stop with it.
void decodeTimes(const DateTime& now, DatxHeader& header)
{
    // Both offsets count from the time base, not from each other: base 1000, start offset 60 and
    // stop offset 3660 put the start at 1060 and the stop at 4660 seconds after the epoch, an hour
    // apart.
    const std::uint32_t startSeconds = header.timeBaseSeconds + header.startOffsetSeconds;
    DateTime start = device_clock::plusSeconds(device_clock::kEpoch, startSeconds);
    // Wider than the reply's 32 bits: a base near the top must not wrap as it moves on.
    std::int64_t timeBase = header.timeBaseSeconds;
    // Only the years are compared: with now in 2024, a start in 2018 stays and one in 2017 moves
    // on. The base takes the same steps, so the stop computed from it below keeps its distance
    // from the start. header.timeBaseSeconds itself keeps the value the logger sent.
    while (start.year + CR_ReadRecordingInformation::kWrapYears < now.year) {
        start = device_clock::plusSeconds(start, device_clock::kPeriodSeconds);
        timeBase += device_clock::kPeriodSeconds;
    }
    header.startDateTime = start;
    header.updateSampleCount();
    // A stop offset of 0 means that the logger gave no stop time, not that it stopped at the base.
    if (header.stopOffsetSeconds != 0) {
        header.stopDateTime = device_clock::plusSeconds(device_clock::kEpoch, timeBase + header.stopOffsetSeconds);
        header.updateSampleCount();
    } else {
        header.setStopTimeFromLedFlashes();
    }
}

// Numbers are not padded: 5 March 2024, 09:07:00 reads 2024-3-5-9-7-0.
std::string timeText(const DateTime& t)
{
    std::ostringstream out;
    out << t.year << "-" << t.month << "-" << t.day << "-" << t.hour << "-" << t.minute << "-" << t.second;
    return out.str();
}
}  // namespace

void CR_ReadRecordingInformation::run(ConnectionManager& manager, bool markTimeouts)
{
    runAttempts(manager, kSettings, markTimeouts, pendingStage4, commandByte(kCommand, kReplyBytes),
                [this](AttachedDevice& device) { return checkResponse(device); });
}

bool CR_ReadRecordingInformation::checkResponse(AttachedDevice& device)
{
    std::uint8_t reply[kReplyBytes];
    if (device.readReply(reply, kReplyBytes) != kReplyBytes)
        return false;
    return offerReply(device, reply, [](AttachedDevice& d, std::span<const std::uint8_t> taken) {
        if (DatxHeader* header = recordingHeader(d)) {
            // The clock is read when the reply is taken and passed in, so decode() depends on its
            // arguments alone.
            DateTime now;
            now.setToNow();
            decode(taken.first<kReplyBytes>(), now, *header);
        }
        return true;
    });
}

void CR_ReadRecordingInformation::decode(std::span<const std::uint8_t, kReplyBytes> reply, const DateTime& now,
                                         DatxHeader& header)
{
    using namespace reply_fields;
    header.infoFlag = (reply[header.hasFeature(LoggerFeature::InfoFlagByte) ? kInfoFlag : kInfoFlagOldFirmware] & 1) != 0;
    header.recordingStatusA = reply[kStatusA];
    header.startOffsetSeconds = le32(&reply[kStartOffset]);
    header.timeBaseSeconds = le32(&reply[kTimeBase]);
    header.stopOffsetSeconds = le32(&reply[kStopOffset]);
    // The flash count is high byte first, unlike the times around it: bytes 0, 1, 2 mean 258.
    header.ledFlashCount = be24(&reply[kLedFlashes]);
    header.statusByte = reply[kStatusByte];
    decodeStopByte(reply[kStopByte], header);
    header.recordingStatusB = header.hasFeature(LoggerFeature::SecondStatusByte) ? reply[kStatusB] : 0;
    header.watchdogCount = reply[kWatchdog];
    // Needs the three time fields and the flash count above to be filled in already.
    decodeTimes(now, header);
    logRecordingInfo(header);
}

void CR_ReadRecordingInformation::logRecordingInfo(const DatxHeader& header)
{
    const std::string serial = header.getSerialNumberString();
    KIVLOG(INFO) << serial << ": (start: " << timeText(header.startDateTime)
                 << ") (cond: " << header.getStartModeString() << ")";
    KIVLOG(INFO) << serial << ": (stop: " << timeText(header.stopDateTime)
                 << ") (cond: " << header.getStopReasonString() << ")";
    KIVLOG(INFO) << serial << ": (watchdog: " << int(header.watchdogCount) << ")";
}

}  // namespace kiv
