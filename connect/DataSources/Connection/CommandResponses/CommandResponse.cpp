#include "connect/DataSources/Connection/CommandResponses/CommandResponse.h"

#include <algorithm>
#include <chrono>

#include "base/Log.h"
#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/Connection/KivConnectUtilities.h"
#include "connect/DataSources/Connection/SerialPrimitives.h"
#include "connect/DataSources/ConnectionManager.h"
#include "platform/clock/Clock.h"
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

CommandResponse::DeviceAction CommandResponse::commandByte(std::uint8_t command, std::uint32_t replyBytes)
{
    return [command, replyBytes](AttachedDevice& device) {
        std::uint32_t written = 0;
        if (FT_Write(device.getFtdiHandle(), &command, 1, &written) == FT_OK && written == 1)
            device.expectReplyBytes(replyBytes);
    };
}

namespace {
// A reply taken only when confirmed may be asked for this many times beyond the command's
// attempts: one ask to confirm it, and two more for a reply that was garbled or shifted (the
// logger is not in doubt for want of answering, so its attempts are not used up).
constexpr int kConfirmingAsks = 3;
// A confirming ask goes to a logger that has just answered the same request, so its reply is
// on its way at once: it is looked for this often rather than at the command's own period.
constexpr int kConfirmingPollMs = 20;
// How long the line must stay quiet after a reply before it may be taken. At 19200 baud a byte
// is on the line for 0.52 ms, a logger sends the bytes of one reply back to back, and the chip
// passes what it received on within its 2 ms latency timer, so a byte that belongs behind the
// reply just read is in the queue within about 3 ms; 10 ms leaves room for the host's USB
// frames. A reply that was shifted by the late last byte of the one before it leaves its own
// last byte over, which comes in that time. A last byte that is itself late beyond the guard
// is not seen here, but the reply after it is shifted in turn and has a byte over, so two
// shifted replies never both count.
constexpr int kQuietGuardMs = 10;
constexpr int kQuietPollMs = 1;
// A logger in doubt (one of its replies did not come whole in time, had a byte over, or bytes
// it was asked for were given up on) may send every last byte late. The reply read after such a
// late byte is shifted, and its own last byte comes about one round after it: a logger in doubt
// is taken only when its line stays quiet that long, one time-out and one poll period, looked at
// this often. A logger answers in order, so a whole reply that passes that guard also proves that
// the bytes given up on before it are lost.
constexpr int kDoubtPollMs = 20;
// A reply of a logger not in doubt that came whole later than it could have may be a shifted
// one: a stale byte made the reply before it whole early, and it leaves the last byte of every
// reply behind as the head of the next, shifted alike. Replies of one request in a row then
// agree, and the last byte of the one taken comes as late as it became whole: the line must stay
// quiet twice that long behind it. The shift may have begun in an earlier command, whose replies
// this run does not see, and its first reply is held against nothing: the line must also stay
// quiet twice as long as the end of any reply of the logger came after its head.
constexpr int kLateWholeGuardFactor = 2;
}  // namespace

void CommandResponse::runAttempts(ConnectionManager& manager, const Settings& settings, bool markTimeouts,
                                  const DeviceTest& pending, const DeviceAction& request,
                                  const DeviceTest& checkResponse)
{
    asked_.clear();
    replies_.clear();
    settings_ = &settings;
    marksUnasked_ = settings.allDevices;
    std::vector<AttachedDevice*> round;
    waitForLinesThatOwe(manager, settings, pending);
    const auto ask = [&](AttachedDevice& device) {
        if (!pending(device))
            return;
        Replies& r = replies_[&device];
        if (r.silent >= settings.attempts || r.asks >= settings.attempts + kConfirmingAsks)
            return;
        asked_.insert(&device);
        // Reply bytes of an earlier request still on their way would be read as the head of
        // this one's: a logger whose line owes them is not asked (and counts as unanswered).
        if (r.asks == 0 && !device.settleOwedReplies())
            return;
        round.push_back(&device);
        if (r.asks > 0) {
            // Bytes that came after the reply counted last: it was not all the logger sent.
            if (!r.inARow.empty() && queuedBytes(device.getFtdiHandle()) > 0)
                r.inARow.clear();
            // A retry's answer is read from an empty queue: a reply cut short in the attempt
            // before left bytes that would otherwise be taken as the start of this one. The rest
            // of it is given up on, and may still come.
            device.dropWaiting();
            device.giveUpOwedReplies();
        }
        ++r.asks;
        r.askedAt = platform::now();
        request(device);
    };
    // A device whose reply this round is held has nothing more to be read until asked again.
    const auto check = [&](AttachedDevice& device) {
        const auto r = replies_.find(&device);
        if (r != replies_.end() && r->second.held)
            return true;
        return checkResponse(device);
    };
    bool changed = false;
    for (;;) {
        round.clear();
        if (settings.allDevices)
            manager.forEachDevice(ask);
        else
            manager.forEachDeviceOfType(listType, ask);
        if (round.empty())
            break;
        const bool confirming = std::all_of(round.begin(), round.end(),
                                            [this](AttachedDevice* d) { return !replies_[d].inARow.empty(); });
        const int period = confirming ? std::min(kConfirmingPollMs, settings.pollPeriodMs) : settings.pollPeriodMs;
        for (AttachedDevice* d : round)
            replies_[d].polledEveryMs = period;
        bool timedOut = false;
        if (settings.allDevices)
            KivConnectUtilities::waitForAllDevices(manager, settings.timeLimitSeconds, period, pending, check,
                                                   &timedOut, &changed);
        else
            KivConnectUtilities::waitForDevicesOfType(manager, listType, settings.timeLimitSeconds, period,
                                                      &timedOut, &changed, pending, check);
        if (changed)
            abort(manager);
        settleRound(round);
    }
    finish(manager, settings, markTimeouts);
}

void CommandResponse::waitForLinesThatOwe(ConnectionManager& manager, const Settings& settings,
                                          const DeviceTest& pending)
{
    // As long as the command would wait for a reply; a line that still owes bytes then keeps
    // its logger out of this command, and the bytes are waited for by the next.
    const auto deadline = platform::now() + std::chrono::seconds(settings.timeLimitSeconds);
    for (;;) {
        bool owing = false;
        const auto settle = [&](AttachedDevice& device) {
            if (pending(device) && !device.settleOwedReplies())
                owing = true;
        };
        if (settings.allDevices)
            manager.forEachDevice(settle);
        else
            manager.forEachDeviceOfType(listType, settle);
        if (!owing || platform::now() >= deadline)
            return;
        if (KivConnectUtilities::connectionChangedDuringUpdate(manager))
            abort(manager);
        sleepMs(settings.pollPeriodMs);
    }
}

bool CommandResponse::offerReply(AttachedDevice& device, std::span<const std::uint8_t> reply, Take take,
                                 Tolerance tolerance)
{
    const bool confirm = (settings_ && settings_->confirmation == Confirmation::Always) || device.inDoubt();
    if (!confirm) {
        if (!take(device, reply))
            return false;
        device.responseReceived = true;
        return true;
    }
    Replies& r = replies_[&device];
    r.gaveWhole = true;
    r.held.emplace(reply.begin(), reply.end());
    r.heldAt = platform::now();
    r.take = std::move(take);
    r.tolerance = tolerance;
    return true;
}

bool CommandResponse::offerReply(AttachedDevice& device, std::span<const std::uint8_t> reply, Take take)
{
    return offerReply(device, reply, std::move(take), Tolerance{});
}

int CommandResponse::quietGuardMs(AttachedDevice& device, int timeLimitSeconds, int pollPeriodMs,
                                  platform::Clock::duration replyTook)
{
    if (!device.inDoubt())
        return kQuietGuardMs;
    using std::chrono::milliseconds;
    const auto took = std::max(std::chrono::ceil<milliseconds>(replyTook), milliseconds::zero());
    const milliseconds least{timeLimitSeconds * 1000 + pollPeriodMs};
    return static_cast<int>((least + 2 * took).count());
}

int CommandResponse::guardFor(AttachedDevice& device, const Replies& r) const
{
    const int guard = quietGuardMs(device, settings_->timeLimitSeconds, settings_->pollPeriodMs, r.heldAt - r.askedAt);
    if (device.inDoubt())
        return guard;
    const auto late = std::chrono::ceil<std::chrono::milliseconds>(
        std::max({r.mostCameWholeLate, cameWholeLate(r), device.mostReplyEndLag()}));
    return guard + kLateWholeGuardFactor * static_cast<int>(late.count());
}

platform::Clock::duration CommandResponse::cameWholeLate(const Replies& r)
{
    using Duration = platform::Clock::duration;
    // The first reply of a run has nothing to be held against: a logger may take its time.
    if (!r.held || !r.soonestWhole)
        return Duration::zero();
    const Duration took = r.heldAt - r.askedAt;
    const Duration ownTime = std::chrono::duration_cast<Duration>(kCommandByteOnTheLine * r.held->size());
    const Duration late = std::min(took - ownTime - std::chrono::milliseconds(r.polledEveryMs), took - *r.soonestWhole);
    return std::max(late, Duration::zero());
}

bool CommandResponse::confirms(const Replies& r, const std::vector<std::uint8_t>& now)
{
    if (r.inARow.empty() || r.inARow.back().size() != now.size())
        return false;
    if (r.inARow.back() == now)
        return true;
    const Tolerance& t = r.tolerance;
    if (!t.within || t.inARow < 2 || r.inARow.size() + 1 < t.inARow)
        return false;
    // The last inARow - 1 replies before `now`, with `now`: every two of them agree.
    std::vector<std::span<const std::uint8_t>> row(r.inARow.end() - static_cast<std::ptrdiff_t>(t.inARow - 1),
                                                   r.inARow.end());
    row.emplace_back(now);
    for (std::size_t a = 0; a < row.size(); ++a) {
        for (std::size_t b = a + 1; b < row.size(); ++b) {
            if (row[a].size() != row[b].size() || !t.within(row[a], row[b]))
                return false;
        }
    }
    return true;
}

std::set<const AttachedDevice*> CommandResponse::strayBytesBehind(const std::vector<AttachedDevice*>& round,
                                                                  int guardMs, bool inDoubt)
{
    const int pollMs = inDoubt ? kDoubtPollMs : kQuietPollMs;
    std::set<const AttachedDevice*> stray;
    for (int waited = 0;; waited += pollMs) {
        for (AttachedDevice* device : round) {
            if (replies_[device].held && queuedBytes(device->getFtdiHandle()) > 0)
                stray.insert(device);
        }
        if (waited >= guardMs)
            break;
        sleepMs(pollMs);
    }
    return stray;
}

void CommandResponse::settleRound(const std::vector<AttachedDevice*>& round)
{
    // The guard is waited once for the whole round, and only when some reply may be taken; it is
    // the longest that one of them needs.
    bool anyToTake = false;
    bool anyInDoubt = false;
    int guardMs = 0;
    for (AttachedDevice* d : round) {
        const Replies& r = replies_[d];
        if (r.held && confirms(r, *r.held)) {
            anyToTake = true;
            anyInDoubt = anyInDoubt || d->inDoubt();
            guardMs = std::max(guardMs, guardFor(*d, r));
        }
    }
    const std::set<const AttachedDevice*> stray =
        anyToTake ? strayBytesBehind(round, guardMs, anyInDoubt) : std::set<const AttachedDevice*>{};
    for (AttachedDevice* device : round) {
        if (device->responseReceived)
            continue;
        Replies& r = replies_[device];
        if (!r.held) {
            // Nothing whole came in time: what is still on its way may be read as the start of
            // the next reply, and a reply counted before is no longer the one just before.
            r.inARow.clear();
            ++r.silent;
            device->repliesInDoubt = true;
            continue;
        }
        r.mostCameWholeLate = std::max(r.mostCameWholeLate, cameWholeLate(r));
        const auto cameWholeFrom = std::max(r.heldAt - r.askedAt - std::chrono::milliseconds(r.polledEveryMs),
                                            platform::Clock::duration::zero());
        r.soonestWhole = r.soonestWhole ? std::min(*r.soonestWhole, cameWholeFrom) : cameWholeFrom;
        std::vector<std::uint8_t> now = std::move(*r.held);
        r.held.reset();
        // A byte beyond the whole reply: it was shifted, or more came than was asked for.
        if (stray.contains(device) || queuedBytes(device->getFtdiHandle()) > 0) {
            r.inARow.clear();
            device->repliesInDoubt = true;
            continue;
        }
        if (!confirms(r, now)) {
            // Only the replies a tolerance may still look back to are kept.
            constexpr std::size_t kMostInARow = 2;
            r.inARow.push_back(std::move(now));
            if (r.inARow.size() > kMostInARow)
                r.inARow.erase(r.inARow.begin());
            continue;
        }
        r.inARow.clear();
        // Taken on a line that stayed quiet for the guard of a logger in doubt whenever this one
        // was: whatever was given up on before it did not come, and never will.
        const bool wasInDoubt = device->inDoubt();
        if (!r.take(*device, now)) {
            ++r.silent;
            continue;
        }
        if (wasInDoubt)
            device->replyProvesGivenUpBytesLost();
        device->responseReceived = true;
        device->repliesInDoubt = false;
    }
}

void CommandResponse::finish(ConnectionManager& manager, const Settings& settings, bool markTimeouts)
{
    unanswered_.clear();
    unconfirmed_.clear();
    for (const AttachedDevice* device : asked_) {
        if (device->responseReceived)
            continue;
        unanswered_.insert(device);
        // It answered, but never twice alike: that is no value, as if it had not answered.
        if (replies_[device].gaveWhole) {
            unconfirmed_.insert(device);
            KIVLOG(WARNING) << "Device " << device->getSerialNumber() << ": no two replies alike on "
                            << settings.description;
        }
    }
    replies_.clear();
    if (settings.marking == Marking::AlwaysBadStop)
        handleTimeoutsBadStop(manager, settings.description);
    else if (settings.marking == Marking::Always || markTimeouts)
        handleTimeouts(manager, settings.description);
    settings_ = nullptr;
    visitPurged(manager, [](AttachedDevice& device) {
        // Bytes that nobody asked for: the replies taken before them may have been shifted by
        // them, and the ends of those replies may still be on their way.
        if (device.hasOpenPort() && queuedBytes(device.getFtdiHandle()) > device.owedReplyBytes())
            device.repliesInDoubt = true;
        device.responseReceived = false;
        device.dropWaiting();
        device.giveUpOwedReplies();
    });
}

void CommandResponse::abort(ConnectionManager& manager)
{
    visitPurged(manager, [](AttachedDevice& device) {
        device.dropWaiting();
        device.giveUpOwedReplies();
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
        if (settings_ && !settings_->unconfirmedMarked && unconfirmed_.contains(&device))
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
