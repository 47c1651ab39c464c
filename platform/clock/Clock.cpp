#include "platform/clock/Clock.h"

#include <atomic>
#include <thread>

namespace kiv::platform {

namespace {

class RealClock final : public Clock {
public:
    time_point now() override
    {
        return std::chrono::time_point_cast<duration>(std::chrono::steady_clock::now());
    }
    void sleepFor(duration d) override
    {
        // Sleep again while the deadline has not been reached: a sleep may wake early.
        const time_point deadline = now() + d;
        for (time_point t = now(); t < deadline; t = now())
            std::this_thread::sleep_for(deadline - t);
    }
};

RealClock g_realClock;
std::atomic<Clock*> g_clock{&g_realClock};

}  // namespace

Clock& clock() { return *g_clock.load(std::memory_order_acquire); }

void setClock(Clock* c) { g_clock.store(c ? c : &g_realClock, std::memory_order_release); }

}  // namespace kiv::platform
