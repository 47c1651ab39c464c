#pragma once
// What the connection benchmarks run against: N emulated loggers, taking the three families in
// turn, each on its own port of an emulated bus, with a connection manager, in virtual time.

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

#include "connect/DataSources/ConnectionManager.h"
#include "emulation/EmulatedMachine.h"

namespace bench {

inline double cpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

class LoggerMachine {
public:
    // `prepare` readies each logger before it is plugged in.
    LoggerMachine(int loggerCount, const std::function<void(kiv::emulator::LoggerEmulator&)>& prepare)
    {
        using kiv::emulator::LoggerFamily;
        const LoggerFamily families[] = {LoggerFamily::Micro, LoggerFamily::MK4, LoggerFamily::MK4Plus};
        for (int i = 0; i < loggerCount; ++i) {
            kiv::emulator::LoggerEmulator& logger =
                machine.addLogger(families[i % 3], static_cast<std::uint16_t>(1000 + i));
            prepare(logger);
            machine.bus().plug(machine.portOf(logger, 0x100 + static_cast<std::uint32_t>(i)));
        }
    }
    ~LoggerMachine() { manager.reset(); }
    LoggerMachine(const LoggerMachine&) = delete;
    LoggerMachine& operator=(const LoggerMachine&) = delete;

    kiv::emulation::EmulatedMachine machine;
    kiv::platform::VirtualClock& clock = machine.clock();
    std::unique_ptr<kiv::ConnectionManager> manager = std::make_unique<kiv::ConnectionManager>();
};

}  // namespace bench
