/*
 * Keeps a virtual time that moves forward on a tick, or once every known participant is asleep.
 * Any thread that calls in becomes a participant, entered under its thread id and guarded by one
 * mutex. The sleeper that finds all the others asleep too jumps time to the earliest wake-up,
 * which releases whoever is due. Real time only serves to spot threads gone quiet for kIdleGrace;
 * they are dropped so that they cannot hold up the sleepers.
 */
#include "platform/clock/VirtualClock.h"

#include <algorithm>

namespace kiv::platform {

VirtualClock::VirtualClock(time_point start) : now_(start) {}

Clock::time_point VirtualClock::now()
{
    std::lock_guard lock(mutex_);
    touch();
    return now_;
}

void VirtualClock::touch()
{
    Participant& me = participants_[std::this_thread::get_id()];
    me.lastSeen = std::chrono::steady_clock::now();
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
        if (changed_.wait_for(lock, kIdleGrace) == std::cv_status::timeout)
            break;
    }
}

void VirtualClock::sleepFor(duration d)
{
    std::unique_lock lock(mutex_);
    touch();
    Participant& me = participants_[std::this_thread::get_id()];
    if (d <= duration::zero())
        return;
    me.wakeAt = now_ + d;
    me.sleeping = true;
    changed_.notify_all();
    while (now_ < me.wakeAt) {
        if (everyParticipantAsleep()) {
            // With time at 0 and sleepers due at 100 ms and 250 ms, this moves to 100 ms; the
            // second sleeper then waits until the first sleeps again or falls silent.
            moveTo(earliestWakeUp());
            continue;
        }
        if (changed_.wait_for(lock, kIdleGrace) == std::cv_status::timeout)
            dropSilentParticipants();
    }
    // Only the sleeper itself clears this flag; until then the other threads count it as woken and
    // time does not jump past it.
    me.sleeping = false;
    me.lastSeen = std::chrono::steady_clock::now();
    changed_.notify_all();
}

// Callers hold mutex_. Time never runs backwards: an earlier or equal target is ignored.
void VirtualClock::moveTo(time_point t)
{
    if (t <= now_)
        return;
    now_ = t;
    bool woken = false;
    const RealTime real = std::chrono::steady_clock::now();
    for (auto& [id, p] : participants_) {
        if (p.sleeping && p.wakeAt <= now_) {
            // Not yet running again, but no longer waiting: keep it from being dropped.
            p.lastSeen = real;
            woken = true;
        }
    }
    if (woken)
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

void VirtualClock::dropSilentParticipants()
{
    const RealTime real = std::chrono::steady_clock::now();
    std::erase_if(participants_, [real](const auto& entry) {
        // Sleepers stay however long they wait, since sleepFor still holds a reference to its own
        // entry.
        return !entry.second.sleeping && real - entry.second.lastSeen >= kIdleGrace;
    });
}

}  // namespace kiv::platform
