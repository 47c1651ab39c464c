#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "emulation/clock/VirtualClock.h"

namespace kiv::platform {
namespace {

using namespace std::chrono_literals;

// Lets `t` make its first clock call before the caller goes on.
void awaitStart(const std::atomic<bool>& started)
{
    while (!started)
        std::this_thread::yield();
}

TEST(VirtualClockTest, SleepsAndTicksMoveTimeExactlyAndAtOnce)
{
    VirtualClock clock;
    const auto realStart = std::chrono::steady_clock::now();
    const auto t0 = clock.now();
    clock.sleepFor(1h);
    EXPECT_EQ(clock.now() - t0, 1h);
    clock.tick(20us);
    clock.advance(3ms);
    EXPECT_EQ(clock.now() - t0, 1h + 3ms + 20us);
    clock.sleepFor(0ms);
    clock.sleepFor(-5ms);
    clock.tick(-1ms);
    EXPECT_EQ(clock.now() - t0, 1h + 3ms + 20us);
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, 1s);
}

TEST(VirtualClockTest, InstalledClockServesTheWrappers)
{
    VirtualClock clock;
    setClock(&clock);
    const auto t0 = now();
    sleepFor(50s);
    EXPECT_EQ(now() - t0, 50s);
    setClock(nullptr);
    EXPECT_NE(&platform::clock(), &clock);
}

// Threads that wait only on the clock: a long idle grace keeps the result independent of load.
constexpr std::chrono::milliseconds kPatient = 10s;

TEST(VirtualClockTest, TwoSleepingThreadsInterleaveWithoutAddingUp)
{
    VirtualClock clock(kPatient);
    clock.now();  // the poller takes part before the job starts
    std::atomic<bool> started{false};
    std::atomic<bool> done{false};
    Clock::duration jobElapsed{};
    std::thread job([&] {
        const auto start = clock.now();
        started = true;
        for (int i = 0; i < 1000; ++i)
            clock.sleepFor(1ms);
        jobElapsed = clock.now() - start;
        done = true;
    });
    awaitStart(started);
    int polls = 0;
    std::vector<Clock::time_point> pollTimes;
    while (!done) {
        clock.sleepFor(200ms);
        pollTimes.push_back(clock.now());
        ++polls;
    }
    job.join();
    EXPECT_EQ(jobElapsed, 1s) << "the poller's sleeps must not stretch the job's";
    EXPECT_GE(polls, 5);
    EXPECT_LE(polls, 6);
    for (std::size_t i = 1; i < pollTimes.size(); ++i)
        EXPECT_EQ(pollTimes[i] - pollTimes[i - 1], 200ms);
}

TEST(VirtualClockTest, ThreadBlockedElsewhereDoesNotHoldTimeUp)
{
    VirtualClock clock;
    clock.sleepFor(1ms);  // this thread takes part from here on
    const auto t0 = clock.now();
    std::thread job([&] {
        for (int i = 0; i < 10; ++i)
            clock.sleepFor(1s);
    });
    job.join();  // blocks without any clock call
    EXPECT_EQ(clock.now() - t0, 10s);
}

// A thread that says it waits elsewhere holds no sleeper back, however long the idle grace: the
// sleeper runs while the thread waits for it. Until then it holds time where it is, and its next
// clock call has it take part again.
TEST(VirtualClockTest, AThreadThatSaysItWaitsElsewhereHoldsNoSleeperBack)
{
    // Without the notice every sleep below would wait out an hour of real time.
    VirtualClock clock(std::chrono::hours(1));
    const auto t0 = clock.now();  // this thread takes part from here on
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        std::atomic<bool> started{false};
        std::thread job([&] {
            started = true;
            clock.sleepFor(1s);
        });
        awaitStart(started);
        while (clock.sleepingThreads() == 0)
            std::this_thread::yield();
        EXPECT_EQ(clock.now() - t0, std::chrono::seconds(round - 1)) << "time moved on while this thread took part";
        clock.waitingElsewhere();
        job.join();
        EXPECT_EQ(clock.now() - t0, std::chrono::seconds(round));
    }
}

TEST(VirtualClockTest, TickWakesASleeperAtItsTimeAndWaitsForItToRun)
{
    VirtualClock clock(kPatient);
    Clock::time_point wokeAt{};
    const auto t0 = clock.now();
    std::thread sleeper([&] {
        clock.sleepFor(5ms);
        wokeAt = clock.now();
    });
    while (clock.sleepingThreads() == 0)
        std::this_thread::yield();
    for (int i = 0; i < 4; ++i)
        clock.tick(1ms);
    EXPECT_EQ(clock.sleepingThreads(), 1u);
    clock.tick(1ms);
    EXPECT_EQ(clock.sleepingThreads(), 0u) << "the tick that wakes the sleeper lets it run first";
    sleeper.join();
    EXPECT_EQ(wokeAt - t0, 5ms);
}

TEST(VirtualClockTest, TimeNeverRunsBackwardsForAnyThread)
{
    VirtualClock clock;
    std::vector<std::thread> threads;
    std::atomic<bool> backwards{false};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&clock, &backwards, t] {
            auto last = clock.now();
            for (int i = 0; i < 2000; ++i) {
                if (t % 2 == 0)
                    clock.tick(10us);
                else if (i % 100 == 0)
                    clock.sleepFor(1ms);
                const auto n = clock.now();
                if (n < last)
                    backwards = true;
                last = n;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_FALSE(backwards);
}

}  // namespace
}  // namespace kiv::platform
