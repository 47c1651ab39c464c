#include "emulation/clock/VirtualClock.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace kiv::platform {

namespace {

std::atomic<std::uint64_t> g_nextClockId{1};

// The clocks alive now, by id, so that a thread that ends can leave the clocks it took part in.
// Never destroyed: a thread may end after the statics have gone.
std::mutex& registryMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::unordered_map<std::uint64_t, VirtualClock*>& registry()
{
    static auto* clocks = new std::unordered_map<std::uint64_t, VirtualClock*>;
    return *clocks;
}

// Runs when its thread ends: the clocks it took part in go on without it at once, rather than
// after an idle grace of real time.
struct ThreadExit {
    std::vector<std::uint64_t> clocks;
    ~ThreadExit()
    {
        std::lock_guard lock(registryMutex());
        for (std::uint64_t id : clocks) {
            const auto found = registry().find(id);
            if (found != registry().end())
                found->second->leave(std::this_thread::get_id());
        }
    }
};
thread_local ThreadExit t_exit;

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
    std::lock_guard lock(registryMutex());
    registry()[id_] = this;
}

VirtualClock::~VirtualClock()
{
    std::lock_guard lock(registryMutex());
    registry().erase(id_);
}

void VirtualClock::leave(std::thread::id thread)
{
    std::lock_guard lock(mutex_);
    if (participants_.erase(thread) == 0)
        return;
    ++epoch_;
    changed_.notify_all();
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

std::uint64_t VirtualClock::threadsCome() const
{
    std::lock_guard lock(mutex_);
    return threadsCome_;
}

VirtualClock::Participant& VirtualClock::touch()
{
    if (t_cache.clockId != id_ || t_cache.epoch != epoch_) {
        const auto [entry, added] = participants_.try_emplace(std::this_thread::get_id());
        if (added)
            ++threadsCome_;
        if (added && std::find(t_exit.clocks.begin(), t_exit.clocks.end(), id_) == t_exit.clocks.end())
            t_exit.clocks.push_back(id_);
        t_cache = {id_, epoch_, &entry->second};
    }
    Participant& me = *static_cast<Participant*>(t_cache.participant);
    ++me.calls;
    me.away = false;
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

void VirtualClock::waitingElsewhere()
{
    std::lock_guard lock(mutex_);
    const auto found = participants_.find(std::this_thread::get_id());
    if (found == participants_.end() || found->second.sleeping)
        return;
    found->second.away = true;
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

// A sleeper whose wake-up has come but which has not yet run counts as busy; a thread waiting
// elsewhere counts as asleep with no wake-up of its own.
bool VirtualClock::everyParticipantAsleep() const
{
    return std::all_of(participants_.begin(), participants_.end(), [this](const auto& entry) {
        return entry.second.away || (entry.second.sleeping && entry.second.wakeAt > now_);
    });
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
        if (!p.sleeping && !p.away && p.looked && p.calls == p.callsAtLastLook) {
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
