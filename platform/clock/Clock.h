#pragma once
// The clock that the device layer and the logger emulators share.
//
// Real by default (steady clock, real sleeps). Tests install a VirtualClock so that the
// device layer's waits (100 ms ... 50 s) cost no wall time while keeping their order and
// their durations: every sleep advances virtual time instead of blocking.

#include <chrono>
#include <memory>

namespace kiv::platform {

class Clock {
public:
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<std::chrono::steady_clock, duration>;

    virtual ~Clock() = default;
    virtual time_point now() = 0;
    virtual void sleepFor(duration d) = 0;
    // Called by loops that poll without sleeping (driver queries): lets virtual time move
    // on by the cost of one call so that such loops still reach their limits.
    virtual void tick(duration d) { (void)d; }
};

// The process-wide clock. Never null.
Clock& clock();

// Installs `c` as the process-wide clock (nullptr restores the real clock). The caller
// keeps `c` alive while installed. Not to be called while a device job runs.
void setClock(Clock* c);

// Convenience wrappers over clock().
inline Clock::time_point now() { return clock().now(); }
inline void sleepFor(Clock::duration d) { clock().sleepFor(d); }

}  // namespace kiv::platform
