#pragma once
// A clock for tests and benchmarks: sleeps cost no wall time, yet every wait keeps its
// length and its order against the other threads that use the clock.
//
// Time is one shared, monotonic value. It moves on in three ways:
// - tick(d) and advance(d) add d at once (the cost of a driver call that polls without
//   sleeping, or a test moving time by hand); when that wakes a sleeper, the ticking thread
//   waits until the sleeper runs again;
// - sleepFor(d) asks to be woken at now + d. Time jumps forward to the earliest pending
//   wake-up as soon as every thread that takes part is asleep, so two threads that sleep
//   interleave as they would on a real clock: a test thread sleeping 200 ms between polls
//   sees a job thread's 1 ms sleeps run up to its own wake-up, never on top of it.
//
// Taking part: a thread takes part from its first clock call on (now, tick or sleepFor), and
// until it ends. While it is between sleeps it is busy, and the sleepers wait for it, in real
// time, to sleep again or to tick time up to their wake-up (a job thread that polls without
// sleeping drives time this way). A thread that has made no clock call for the idle grace (at
// most twice that) of real time while others wait (it blocks on something else, or computes)
// drops out until its next call; time then moves on without it. A thread that says it waits on
// something else (waitingElsewhere: its event loop, a join) counts as asleep, with no wake-up of
// its own, until its next call: time moves on without it at once. A thread is unknown before
// its first call: a test that starts a thread and then sleeps lets that thread make its first
// call before it sleeps.
// A thread that spins on now() without sleeping or ticking never sees time move.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/clock/Clock.h"

namespace kiv::platform {

class VirtualClock final : public Clock {
public:
    static constexpr std::chrono::milliseconds kDefaultIdleGrace{20};

    // Starts an hour after the epoch, so that a time point minus a long wait stays positive.
    // A test whose threads only ever wait on the clock can give a long idleGrace: a thread
    // that the system deschedules for a while then never drops out, and the test's timing
    // does not depend on the machine's load.
    explicit VirtualClock(std::chrono::milliseconds idleGrace = kDefaultIdleGrace,
                          time_point start = time_point{} + std::chrono::hours(1));

    ~VirtualClock() override;
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    time_point now() override;
    void sleepFor(duration d) override;
    void tick(duration d) override;
    void advance(duration d) { tick(d); }
    // Threads waiting in sleepFor right now; lets a test wait until another thread sleeps.
    std::size_t sleepingThreads() const;
    // How many threads have come to take part so far, those that have left since too: a test that
    // starts a thread can wait until it has made its first call before it sleeps.
    std::uint64_t threadsCome() const;
    // The calling thread waits, from now until its next clock call, on something other than the
    // clock (its event loop, another thread): time moves on without it meanwhile, at once rather
    // than after the idle grace. Nothing for a thread that takes no part.
    void waitingElsewhere();
    // A thread that has ended takes no further part (called as it ends).
    void leave(std::thread::id thread);

private:
    struct Participant {
        bool sleeping = false;
        time_point wakeAt{};
        // Clock calls made, and the count when a waiting sleeper last looked.
        std::uint64_t calls = 0;
        std::uint64_t callsAtLastLook = 0;
        bool looked = false;
        // Waiting on something other than the clock since its last call.
        bool away = false;
    };

    Participant& touch();
    void moveTo(time_point t);
    bool everyParticipantAsleep() const;
    bool anyWokenSleeper() const;
    time_point earliestWakeUp() const;
    void dropSilentParticipants();

    const std::uint64_t id_;
    const std::chrono::milliseconds idleGrace_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    time_point now_;
    std::unordered_map<std::thread::id, Participant> participants_;
    // Bumped whenever a participant is dropped.
    std::uint64_t epoch_ = 0;
    std::uint64_t threadsCome_ = 0;
};

}  // namespace kiv::platform
