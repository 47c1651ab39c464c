// Stages 4 and 8 against N emulated loggers holding a recording, in virtual time: one
// command object serves every logger of a family at once, so the loggers' time should stay
// about the same from one logger to 32 while the CPU cost grows with their number. The
// bad-stop variant adds the stop-sector search and the one-sector read in stage 8.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <vector>

#include "connect/DataSources/ConnectionManager.h"
#include "platform/clock/VirtualClock.h"
#include "platform/emulator/LoggerEmulator.h"
#include "platform/emulator/RecordingSpec.h"
#include "platform/ftdi/EmulatedBus.h"
#include "platform/ftdi/FtdiBackend.h"

namespace {

using kiv::emulator::LoggerEmulator;
using kiv::emulator::LoggerFamily;

double cpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

struct Machine {
    Machine(int loggerCount, bool badStop)
    {
        kiv::platform::setClock(&clock);
        kiv::ftdi::setBackend(&bus);
        const LoggerFamily families[] = {LoggerFamily::Micro, LoggerFamily::MK4, LoggerFamily::MK4Plus};
        kiv::emulator::RecordingSpec spec;
        spec.script.still(1800, kiv::emulator::Posture::LyingBack).move(1800, kiv::emulator::Posture::Standing);
        spec.badStop = badStop;
        for (int i = 0; i < loggerCount; ++i) {
            loggers.push_back(LoggerEmulator::create(families[i % 3], static_cast<std::uint16_t>(1000 + i)));
            LoggerEmulator& logger = *loggers.back();
            logger.loadRecording(spec);
            kiv::ftdi::emu::PortSetup setup;
            setup.locationId = 0x100 + static_cast<std::uint32_t>(i);
            setup.serialNumber = logger.eepromSerial();
            setup.description = logger.eepromDescription();
            setup.peer = &logger;
            bus.plug(setup);
        }
        manager->connectAllStage0_Attached();
        manager->connectAllStage1_FTDI();
        manager->connectAllStage2_KIV();
        manager->connectAllStage3_KIVDeviceInfo();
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

void recordingInformation(benchmark::State& state, bool badStop)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto owned = std::make_unique<Machine>(count, badStop);
        Machine& machine = *owned;
        state.ResumeTiming();
        const auto t0 = machine.clock.now();
        const double cpu0 = cpuSeconds();
        machine.manager->connectAllStage4_RecordingInfo();
        machine.manager->connectAllStage8_RecordingInfo();
        const double cpu = cpuSeconds() - cpu0;
        int read = 0;
        machine.manager->forEachDevice([&](kiv::AttachedDevice& d) { read += d.getRecordingInfoRead() ? 1 : 0; });
        if (read != count)
            state.SkipWithError("not every logger was read");
        state.counters["virtual_s"] = std::chrono::duration<double>(machine.clock.now() - t0).count();
        state.counters["cpu_s"] = cpu;
        state.counters["cpu_ms_per_logger"] = 1000 * cpu / count;
        state.PauseTiming();
        owned.reset();
        state.ResumeTiming();
    }
}

void stages4And8(benchmark::State& state) { recordingInformation(state, false); }
void stages4And8BadStop(benchmark::State& state) { recordingInformation(state, true); }

}  // namespace

BENCHMARK(stages4And8)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(stages4And8BadStop)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
