#pragma once
// What the connection benchmarks run against: N emulated loggers, taking the three families in
// turn, each on its own port of an emulated bus, with a connection manager, in virtual time.

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

#include "connect/DataSources/ConnectionManager.h"
#include "platform/clock/VirtualClock.h"
#include "platform/emulator/LoggerEmulator.h"
#include "platform/ftdi/EmulatedBus.h"
#include "platform/ftdi/FtdiBackend.h"

namespace bench {

inline double cpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

class LoggerMachine {
public:
    // `prepare` readies each logger before it is plugged in.
    LoggerMachine(int loggerCount, const std::function<void(kiv::emulator::LoggerEmulator&)>& prepare)
    {
        kiv::platform::setClock(&clock);
        kiv::ftdi::setBackend(&bus);
        using kiv::emulator::LoggerFamily;
        const LoggerFamily families[] = {LoggerFamily::Micro, LoggerFamily::MK4, LoggerFamily::MK4Plus};
        for (int i = 0; i < loggerCount; ++i) {
            loggers.push_back(kiv::emulator::LoggerEmulator::create(families[i % 3], static_cast<std::uint16_t>(1000 + i)));
            kiv::emulator::LoggerEmulator& logger = *loggers.back();
            prepare(logger);
            kiv::ftdi::emu::PortSetup setup;
            setup.locationId = 0x100 + static_cast<std::uint32_t>(i);
            setup.serialNumber = logger.eepromSerial();
            setup.description = logger.eepromDescription();
            setup.peer = &logger;
            bus.plug(setup);
        }
    }
    ~LoggerMachine()
    {
        manager.reset();
        kiv::ftdi::setBackend(nullptr);
        kiv::platform::setClock(nullptr);
    }
    LoggerMachine(const LoggerMachine&) = delete;
    LoggerMachine& operator=(const LoggerMachine&) = delete;

    kiv::platform::VirtualClock clock;
    std::vector<std::unique_ptr<kiv::emulator::LoggerEmulator>> loggers;
    kiv::ftdi::emu::EmulatedBus bus;
    std::unique_ptr<kiv::ConnectionManager> manager = std::make_unique<kiv::ConnectionManager>();
};

}  // namespace bench
