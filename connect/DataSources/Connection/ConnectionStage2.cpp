#include "connect/DataSources/Connection/ConnectionStage2.h"

#include <algorithm>
#include <iterator>

#include "base/Log.h"
#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/Connection/KivConnectUtilities.h"
#include "connect/DataSources/Connection/SerialPrimitives.h"
#include "connect/DataSources/ConnectionManager.h"
#include "core/parse/DatxHeader.h"
#include "core/parse/LoggerModels.h"
#include "platform/ftdi/Ftdi.h"

namespace kiv {

namespace {
constexpr int kSettleBeforeHandshakeMs = 100;
// A recording logger needs this long before it takes the write-back command and its digits.
constexpr int kWriteBackPauseMs = 1000;
// Record offsets of serial digits 0 to 4.
constexpr std::size_t kRecordDigitOffsets[5] = {0, 5, 2, 3, 4};

void purge(AttachedDevice& device)
{
    device.dropWaiting();
}

bool writeByte(AttachedDevice& device, std::uint8_t byte)
{
    std::uint32_t written = 0;
    return FT_Write(device.getFtdiHandle(), &byte, 1, &written) == FT_OK && written == 1;
}
}  // namespace

ConnectionStage2::ConnectionStage2(ConnectionManager* owner) : ConnectionStage2(owner, false, false) {}

ConnectionStage2::ConnectionStage2(ConnectionManager* owner, bool isRepeatStage, bool markFailuresOnTimeout)
    : owner(owner), isRepeatStage(isRepeatStage), markFailuresOnTimeout(markFailuresOnTimeout)
{
}

void ConnectionStage2::connectAll(bool* cancelRequested)
{
    bool allConnected = true;
    owner->forEachDevice([&](AttachedDevice& device) { allConnected = allConnected && device.getKivConnected(); });
    if (allConnected)
        return;

    // A logger still in a session from an earlier connection is told to leave it first.
    owner->forEachDevice([](AttachedDevice& device) {
        if (!device.hasOpenPort())
            return;
        purge(device);
        if (!device.getKivConnected())
            writeByte(device, kDisconnectCommand);
    });
    sleepMs(kSettleBeforeHandshakeMs);

    KivConnectUtilities::sendAndWaitForAllDevices(
        *owner, isRepeatStage ? kRepeatTimeLimitSeconds : kTimeLimitSeconds,
        isRepeatStage ? kRepeatPeriodMs : kPeriodMs, &timedOut, cancelRequested,
        [this](AttachedDevice& device) { return isPending(device); },
        [this](AttachedDevice& device) { return sendConnect(device); },
        [this](AttachedDevice& device) { return receive(device); });

    owner->forEachDevice([this](AttachedDevice& device) {
        if (awaitingRecord_.contains(&device))
            KIVLOG(WARNING) << "Device " << device.ftdiIndex << ": couldn't read active recording info";
        else if (unconfirmedRecord_.contains(&device))
            KIVLOG(WARNING) << "Device " << device.ftdiIndex << ": no two active recording records alike";
    });
    if (*cancelRequested)
        return;

    if (markFailuresOnTimeout && timedOut)
        markSilentDevices();
    owner->forEachDevice(purge);

    if (!isRepeatStage)
        return;
    // Digits that were never learnt would overwrite the logger's own serial with zeros.
    owner->forEachDevice([this](AttachedDevice& device) {
        if (device.getActivelyRecording() && device.getHeader().serialKnown)
            writeSerialBack(device);
    });
}

bool ConnectionStage2::isPending(const AttachedDevice& device) const
{
    if (device.connectionFailed || !device.getFtdiConnected() || device.getKivConnected())
        return false;
    // A recording logger has answered once its record is in; asking it again only piles up
    // more records.
    return !answeredRecording_.contains(&device) || awaitingRecord_.contains(&device)
        || unconfirmedRecord_.contains(&device);
}

bool ConnectionStage2::sendConnect(AttachedDevice& device)
{
    if (const auto awaited = awaitingRecord_.find(&device); awaited != awaitingRecord_.end()) {
        if (platform::now() - awaited->second < std::chrono::milliseconds(kRecordWaitMs))
            return true;
        // No record came behind the "K": the answer was garbled on its way. It stands for nothing.
        awaitingRecord_.erase(awaited);
        answeredRecording_.erase(&device);
        device.setActivelyRecording(false);
        purge(device);
    }
    if (!writeByte(device, kConnectCommand))
        return false;
    // Asked again and again until it answers: what a slow logger sends for the requests before
    // its answer is owed, and waited for before the next stage asks it anything.
    device.expectReplyBytes(1);
    return true;
}

bool ConnectionStage2::receive(AttachedDevice& device)
{
    if (awaitingRecord_.contains(&device))
        return readRecordingRecord(device);
    // A recording logger asked for another record stays recording while it is on its way.
    if (unconfirmedRecord_.contains(&device) && queuedBytes(device.getFtdiHandle()) == 0)
        return false;
    return doKivConnectionLoop(device);
}

bool ConnectionStage2::doKivConnectionLoop(AttachedDevice& device)
{
    std::uint8_t answer = 0;
    if (device.readReply(&answer, 1) != 1) {
        device.setKivConnected(false);
        device.setActivelyRecording(false);
        return false;
    }
    device.setKivConnected(false);
    device.setActivelyRecording(false);

    if (answer == kReadyReply) {
        device.setKivConnected(true);
        return true;
    }
    if (answer != kRecordingReply)
        return false;

    if (loggedRecording_.insert(&device).second)
        KIVLOG(INFO) << "KIV device is actively recording " << device.ftdiIndex;
    device.setActivelyRecording(true);
    answeredRecording_.insert(&device);
    // The record follows the "K" over several milliseconds; it is waited for, pass by pass.
    device.expectReplyBytes(kRecordingRecordBytes);
    awaitingRecord_.emplace(&device, platform::now());
    return readRecordingRecord(device);
}

bool ConnectionStage2::readRecordingRecord(AttachedDevice& device)
{
    std::uint8_t record[kRecordingRecordBytes];
    if (device.readReply(record, kRecordingRecordBytes) != kRecordingRecordBytes)
        return false;
    awaitingRecord_.erase(&device);

    // Taken only when it agrees with the record before it; otherwise the logger is asked for
    // another, as long as the handshake lasts.
    std::array<std::uint8_t, kRecordingRecordBytes> now{};
    std::copy(std::begin(record), std::end(record), now.begin());
    const auto before = unconfirmedRecord_.find(&device);
    if (before == unconfirmedRecord_.end() || before->second != now) {
        unconfirmedRecord_[&device] = now;
        return false;
    }
    unconfirmedRecord_.erase(before);

    std::array<std::uint8_t, 5> digits{};
    for (std::size_t d = 0; d < digits.size(); ++d)
        digits[d] = static_cast<std::uint8_t>(record[kRecordDigitOffsets[d]] + kDigitOffset);
    device.setSerialDigits(digits);
    const LoggerModel& model = LoggerModels::ofFamily(kRecordingFamily);
    device.updateHeader([&model](DatxHeader& header) {
        header.deviceType = model.deviceType;
        header.deviceCode = model.deviceCode;
    });
    return true;
}

void ConnectionStage2::markSilentDevices()
{
    // Only the loggers this stage asked and that never answered; a recording logger answered,
    // and one that had failed before was not asked.
    owner->forEachDevice([this](AttachedDevice& device) {
        if (device.connectionFailed || !device.getFtdiConnected() || device.getKivConnected()
            || answeredRecording_.contains(&device))
            return;
        device.connectionFailed = true;
        KIVLOG(WARNING) << "Device " << device.ftdiIndex << " timed out on establishing KIV connection";
    });
}

void ConnectionStage2::writeSerialBack(AttachedDevice& device)
{
    sleepMs(kWriteBackPauseMs);
    if (writeCommandByte(device.getFtdiHandle(), kWriteSerialCommand) != 1)
        return;
    const std::array<std::uint8_t, 5> digits = device.getSerialDigits();
    sleepMs(kWriteBackPauseMs);
    // Line order of the digits: that of the record's bytes 0, 2, 3, 4 and 5.
    constexpr std::size_t kLineOrder[5] = {0, 2, 3, 4, 1};
    for (std::size_t d : kLineOrder) {
        if (writeCommandByte(device.getFtdiHandle(), static_cast<std::uint8_t>(digits[d] - kDigitOffset)) != 1)
            return;
    }
}

}  // namespace kiv
