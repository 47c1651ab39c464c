#include "connect/DataSources/Connection/CommandResponses/CommandResponse.h"

#include <algorithm>

#include "base/Log.h"
#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/Connection/KivConnectUtilities.h"
#include "connect/DataSources/ConnectionManager.h"
#include "platform/ftdi/Ftdi.h"

namespace kiv {

bool CommandResponse::pendingStage3(const AttachedDevice& device)
{
    return !device.connectionFailed && device.getKivConnected() && !device.getDeviceInfoRead()
        && !device.responseReceived;
}

bool CommandResponse::pendingStage4(const AttachedDevice& device)
{
    return !device.connectionFailed && device.getDeviceInfoRead() && !device.getRecordingInfoRead()
        && !device.responseReceived;
}

bool CommandResponse::pendingBadStop(const AttachedDevice& device)
{
    return pendingStage4(device) && device.getBadStop();
}

bool CommandResponse::pendingConnected(const AttachedDevice& device)
{
    return !device.connectionFailed && device.getKivConnected() && !device.responseReceived;
}

CommandResponse::DeviceAction CommandResponse::commandByte(std::uint8_t command)
{
    return [command](AttachedDevice& device) {
        std::uint32_t written = 0;
        FT_Write(device.getFtdiHandle(), &command, 1, &written);
    };
}

void CommandResponse::runAttempts(ConnectionManager& manager, const Settings& settings, bool markTimeouts,
                                  const DeviceTest& pending, const DeviceAction& request,
                                  const DeviceTest& checkResponse)
{
    asked_.clear();
    held_.clear();
    marksUnasked_ = settings.allDevices;
    attempt_ = 0;
    const auto ask = [&](AttachedDevice& device) {
        if (!pending(device))
            return;
        asked_.insert(&device);
        // A retry's answer is read from an empty queue: a reply cut short in the attempt before
        // left bytes that would otherwise be taken as the start of this one.
        if (attempt_ > 0)
            FT_Purge(device.getFtdiHandle(), FT_PURGE_RX);
        request(device);
    };
    // A device whose reply this attempt held back has nothing more to be read until asked again.
    const auto check = [&](AttachedDevice& device) {
        const auto held = held_.find(&device);
        if (held != held_.end() && held->second.attempt == attempt_)
            return true;
        return checkResponse(device);
    };
    bool changed = false;
    while (attempt_ < settings.attempts) {
        if (settings.allDevices)
            manager.forEachDevice(ask);
        else
            manager.forEachDeviceOfType(listType, ask);

        bool timedOut = false;
        if (settings.allDevices)
            KivConnectUtilities::waitForAllDevices(manager, settings.timeLimitSeconds, settings.pollPeriodMs, pending,
                                                   check, &timedOut, &changed);
        else
            KivConnectUtilities::waitForDevicesOfType(manager, listType, settings.timeLimitSeconds,
                                                      settings.pollPeriodMs, &timedOut, &changed, pending, check);
        if (changed)
            abort(manager);
        const bool askAgain = settleAttempt();
        ++attempt_;
        if (!timedOut && !askAgain)
            break;
    }
    finish(manager, settings, markTimeouts);
}

bool CommandResponse::settleAttempt()
{
    bool askAgain = false;
    for (AttachedDevice* asked : asked_) {
        if (asked->responseReceived)
            continue;
        const auto held = held_.find(asked);
        if (held != held_.end() && held->second.attempt == attempt_) {
            askAgain = true;
            continue;
        }
        // Nothing whole came in time: what is still on its way may be read as the start of the
        // next reply, and a reply held before is no longer the one just before.
        if (held != held_.end())
            held_.erase(held);
        asked->repliesInDoubt = true;
    }
    return askAgain;
}

bool CommandResponse::holdUnconfirmed(AttachedDevice& device, std::span<const std::uint8_t> reply, Agreement agrees)
{
    if (!device.repliesInDoubt)
        return false;
    const auto held = held_.find(&device);
    const auto agree = [&](std::span<const std::uint8_t> before) {
        if (before.size() != reply.size())
            return false;
        return agrees ? agrees(before, reply) : std::equal(reply.begin(), reply.end(), before.begin());
    };
    if (held != held_.end() && held->second.attempt == attempt_ - 1 && agree(held->second.bytes)) {
        held_.erase(held);
        device.repliesInDoubt = false;
        return false;
    }
    held_[&device] = HeldReply{std::vector<std::uint8_t>(reply.begin(), reply.end()), attempt_};
    return true;
}

void CommandResponse::finish(ConnectionManager& manager, const Settings& settings, bool markTimeouts)
{
    unanswered_.clear();
    for (const AttachedDevice* device : asked_) {
        if (device->responseReceived)
            continue;
        unanswered_.insert(device);
        // It answered, but never twice alike: that is no value, as if it had not answered.
        if (held_.contains(device))
            KIVLOG(WARNING) << "Device " << device->getSerialNumber() << ": no two replies alike on "
                            << settings.description;
    }
    held_.clear();
    if (settings.marking == Marking::AlwaysBadStop)
        handleTimeoutsBadStop(manager, settings.description);
    else if (settings.marking == Marking::Always || markTimeouts)
        handleTimeouts(manager, settings.description);
    visitPurged(manager, [](AttachedDevice& device) {
        device.responseReceived = false;
        if (device.hasOpenPort())
            FT_Purge(device.getFtdiHandle(), FT_PURGE_RX | FT_PURGE_TX);
    });
}

void CommandResponse::abort(ConnectionManager& manager)
{
    visitPurged(manager, [](AttachedDevice& device) {
        if (device.hasOpenPort())
            FT_Purge(device.getFtdiHandle(), FT_PURGE_RX | FT_PURGE_TX);
    });
    throw ConnectionChangeDuringCommand();
}

void CommandResponse::handleTimeouts(ConnectionManager& manager, const char* description)
{
    markSilent(manager, description, false);
}

void CommandResponse::handleTimeoutsBadStop(ConnectionManager& manager, const char* description)
{
    markSilent(manager, description, true);
}

void CommandResponse::markSilent(ConnectionManager& manager, const char* description, bool badStopOnly)
{
    visitPurged(manager, [&](AttachedDevice& device) {
        if (device.responseReceived)
            return;
        // The device-information commands also mark and name each logger they could not ask
        // that still lacks its information: one that failed before or on an earlier command,
        // or one that is recording. One whose information is already read is left alone.
        if (!asked_.contains(&device) && (!marksUnasked_ || device.getDeviceInfoRead()))
            return;
        if (badStopOnly && !device.getBadStop())
            return;
        device.connectionFailed = true;
        KIVLOG(WARNING) << "Device " << device.getSerialNumber() << " timed out on " << description;
    });
}

void CommandResponse::visitPurged(ConnectionManager& manager, const std::function<void(AttachedDevice&)>& visit)
{
    if (typeOnly)
        manager.forEachDeviceOfType(listType, visit);
    else
        manager.forEachDevice(visit);
}

}  // namespace kiv
