// Stages 0 to 3 against N emulated loggers in virtual time: one job thread serves every
// logger, so the connection should take about as long (in the loggers' time) for 32 loggers
// as for one, while its CPU cost grows with the number of loggers. Also stage 6 with one
// recording logger, whose 1 ms polling is the busiest loop of the connection.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <vector>

#include "connect/DataSources/ConnectionManager.h"
#include "platform/clock/VirtualClock.h"
#include "platform/emulator/LoggerEmulator.h"
#include "platform/ftdi/EmulatedBus.h"
#include "platform/ftdi/FtdiBackend.h"

namespace {

using kiv::emulator::LoggerEmulator;
using kiv::emulator::LoggerFamily;

double cpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

struct Machine {
    explicit Machine(int loggerCount, bool recording)
    {
        kiv::platform::setClock(&clock);
        kiv::ftdi::setBackend(&bus);
        const LoggerFamily families[] = {LoggerFamily::Micro, LoggerFamily::MK4, LoggerFamily::MK4Plus};
        for (int i = 0; i < loggerCount; ++i) {
            loggers.push_back(LoggerEmulator::create(families[i % 3], static_cast<std::uint16_t>(1000 + i)));
            LoggerEmulator& logger = *loggers.back();
            logger.state().activelyRecording = recording;
            kiv::ftdi::emu::PortSetup setup;
            setup.locationId = 0x100 + static_cast<std::uint32_t>(i);
            setup.serialNumber = logger.eepromSerial();
            setup.description = logger.eepromDescription();
            setup.peer = &logger;
            bus.plug(setup);
        }
    }
    ~Machine()
    {
        manager.reset();
        kiv::ftdi::setBackend(nullptr);
        kiv::platform::setClock(nullptr);
    }

    kiv::platform::VirtualClock clock;
    std::vector<std::unique_ptr<LoggerEmulator>> loggers;
    kiv::ftdi::emu::EmulatedBus bus;
    std::unique_ptr<kiv::ConnectionManager> manager = std::make_unique<kiv::ConnectionManager>();
};

void report(benchmark::State& state, double virtualSeconds, double cpu)
{
    state.counters["virtual_s"] = virtualSeconds;
    state.counters["cpu_s"] = cpu;
    state.counters["cpu_ms_per_logger"] = 1000 * cpu / static_cast<double>(state.range(0));
}

void firstStages(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Machine machine(count, false);
        const auto t0 = machine.clock.now();
        const double cpu0 = cpuSeconds();
        machine.manager->connectAllStage0_Attached();
        machine.manager->connectAllStage1_FTDI();
        machine.manager->connectAllStage2_KIV();
        machine.manager->connectAllStage3_KIVDeviceInfo();
        const double cpu = cpuSeconds() - cpu0;
        int read = 0;
        machine.manager->forEachDevice([&](kiv::AttachedDevice& d) { read += d.getDeviceInfoRead() ? 1 : 0; });
        if (read != count)
            state.SkipWithError("not every logger was read");
        report(state, std::chrono::duration<double>(machine.clock.now() - t0).count(), cpu);
    }
}
BENCHMARK(firstStages)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

void repeatHandshakeWithRecordingLoggers(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Machine machine(count, true);
        machine.manager->connectAllStage0_Attached();
        machine.manager->connectAllStage1_FTDI();
        const auto t0 = machine.clock.now();
        const double cpu0 = cpuSeconds();
        machine.manager->connectAllStage6_KIV();
        const double cpu = cpuSeconds() - cpu0;
        int answered = 0;
        machine.manager->forEachDevice([&](kiv::AttachedDevice& d) {
            answered += d.getActivelyRecording() && !d.connectionFailed ? 1 : 0;
        });
        if (answered != count)
            state.SkipWithError("not every recording logger answered");
        report(state, std::chrono::duration<double>(machine.clock.now() - t0).count(), cpu);
    }
}
BENCHMARK(repeatHandshakeWithRecordingLoggers)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
