#include "emulation/clock/VirtualClock.h"

#include <algorithm>
#include <atomic>

namespace kiv::platform {

namespace {

std::atomic<std::uint64_t> g_nextClockId{1};

// The calling thread's entry in the clock it used last, valid while that clock's set of
// participants has lost no entry: spares a hash lookup on every call of a polling loop.
struct ParticipantCache {
    std::uint64_t clockId = 0;
    std::uint64_t epoch = 0;
    void* participant = nullptr;
};
thread_local ParticipantCache t_cache;

}  // namespace

VirtualClock::VirtualClock(std::chrono::milliseconds idleGrace, time_point start)
    : id_(g_nextClockId++), idleGrace_(idleGrace), now_(start)
{
}

Clock::time_point VirtualClock::now()
{
    std::lock_guard lock(mutex_);
    touch();
    return now_;
}

std::size_t VirtualClock::sleepingThreads() const
{
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(participants_.begin(), participants_.end(),
                                                  [](const auto& entry) { return entry.second.sleeping; }));
}

VirtualClock::Participant& VirtualClock::touch()
{
    if (t_cache.clockId != id_ || t_cache.epoch != epoch_) {
        Participant& entry = participants_[std::this_thread::get_id()];
        t_cache = {id_, epoch_, &entry};
    }
    Participant& me = *static_cast<Participant*>(t_cache.participant);
    ++me.calls;
    return me;
}

void VirtualClock::tick(duration d)
{
    std::unique_lock lock(mutex_);
    touch();
    if (d <= duration::zero())
        return;
    moveTo(now_ + d);
    // A sleeper whose time has come runs before the ticking thread gets further ahead of it.
    while (anyWokenSleeper()) {
        if (changed_.wait_for(lock, idleGrace_) == std::cv_status::timeout)
            break;
    }
}

void VirtualClock::sleepFor(duration d)
{
    std::unique_lock lock(mutex_);
    Participant& me = touch();
    if (d <= duration::zero())
        return;
    me.wakeAt = now_ + d;
    me.sleeping = true;
    changed_.notify_all();
    while (now_ < me.wakeAt) {
        if (everyParticipantAsleep()) {
            moveTo(earliestWakeUp());
            continue;
        }
        if (changed_.wait_for(lock, idleGrace_) == std::cv_status::timeout)
            dropSilentParticipants();
    }
    me.sleeping = false;
    ++me.calls;
    changed_.notify_all();
}

void VirtualClock::moveTo(time_point t)
{
    if (t <= now_)
        return;
    now_ = t;
    if (anyWokenSleeper())
        changed_.notify_all();
}

// A sleeper whose wake-up has come but which has not yet run counts as busy.
bool VirtualClock::everyParticipantAsleep() const
{
    return std::all_of(participants_.begin(), participants_.end(),
                       [this](const auto& entry) { return entry.second.sleeping && entry.second.wakeAt > now_; });
}

bool VirtualClock::anyWokenSleeper() const
{
    return std::any_of(participants_.begin(), participants_.end(),
                       [this](const auto& entry) { return entry.second.sleeping && entry.second.wakeAt <= now_; });
}

Clock::time_point VirtualClock::earliestWakeUp() const
{
    time_point earliest = time_point::max();
    for (const auto& [id, p] : participants_)
        if (p.sleeping)
            earliest = std::min(earliest, p.wakeAt);
    return earliest;
}

// Called each time a sleeper has waited the idle grace in vain: a busy thread that has made no
// call since the previous look has been silent at least that long.
void VirtualClock::dropSilentParticipants()
{
    bool dropped = false;
    for (auto it = participants_.begin(); it != participants_.end();) {
        Participant& p = it->second;
        if (!p.sleeping && p.looked && p.calls == p.callsAtLastLook) {
            it = participants_.erase(it);
            dropped = true;
            continue;
        }
        p.looked = true;
        p.callsAtLastLook = p.calls;
        ++it;
    }
    if (dropped)
        ++epoch_;
}

}  // namespace kiv::platform
