// Stages 0 to 3 against N emulated loggers in virtual time: one job thread serves every
// logger, so the connection should take about as long (in the loggers' time) for 32 loggers
// as for one, while its CPU cost grows with the number of loggers. Also stage 6 with one
// recording logger, whose 1 ms polling is the busiest loop of the connection. And the battery
// test of N connected loggers with clean lines: its twenty readings each, in the loggers' time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "bench/LoggerMachine.h"
#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/BatteryTest.h"

namespace {

using bench::cpuSeconds;

// The flag is captured by value, so the setup callback does not depend on the constructor's
// argument still being there when it is called. One flag serves the whole machine: its loggers are
// not a mix of recording and idle ones.
struct Machine : bench::LoggerMachine {
    Machine(int loggerCount, bool recording)
        : LoggerMachine(loggerCount, [recording](kiv::emulator::LoggerEmulator& logger) {
              logger.state().activelyRecording = recording;
          })
    {
    }
};

// Counters are assigned, not summed, so after several iterations they show the last one. The
// number of loggers is taken from range(0), so a benchmark that calls this must be registered with
// an Arg above zero.
void report(benchmark::State& state, double virtualSeconds, double cpu)
{
    state.counters["virtual_s"] = virtualSeconds;
    state.counters["cpu_s"] = cpu;
    // With 32 loggers and 0.064 s of CPU time this is 1000 * 0.064 / 32 = 2 ms.
    state.counters["cpu_ms_per_logger"] = 1000 * cpu / static_cast<double>(state.range(0));
}

// The machine is built and torn down inside the timed loop, so the library's own time includes
// that work. The counters cover just the four stages between the clock readings.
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
        // Taken before the devices are counted, so that walk is not charged to the stages.
        const double cpu = cpuSeconds() - cpu0;
        int read = 0;
        machine.manager->forEachDevice([&](kiv::AttachedDevice& d) { read += d.getDeviceInfoRead() ? 1 : 0; });
        if (read != count)
            state.SkipWithError("not every logger was read");
        report(state, std::chrono::duration<double>(machine.clock.now() - t0).count(), cpu);
    }
}
BENCHMARK(firstStages)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

// Stages 0 and 1 run before the clocks are read and serve as setup; the counters hold stage 6
// alone. Stages 2 to 5 are not run here.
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
            // The condition groups as (recording && !failed) ? 1 : 0, so a logger that reports a
            // recording but has lost its connection does not count.
            answered += d.getActivelyRecording() && !d.connectionFailed ? 1 : 0;
        });
        if (answered != count)
            state.SkipWithError("not every recording logger answered");
        report(state, std::chrono::duration<double>(machine.clock.now() - t0).count(), cpu);
    }
}
BENCHMARK(repeatHandshakeWithRecordingLoggers)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

void batteryTest(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        // Held by pointer so that the teardown can be placed inside a paused stretch. A plain
        // local would be destroyed at the end of the loop body, with the timer running again.
        auto owned = std::make_unique<Machine>(count, false);
        Machine& machine = *owned;
        machine.manager->connectAllStage0_Attached();
        machine.manager->connectAllStage1_FTDI();
        machine.manager->connectAllStage2_KIV();
        machine.manager->connectAllStage3_KIVDeviceInfo();
        machine.manager->connectAllStage4_RecordingInfo();
        machine.manager->connectAllStage5_FTDI();
        machine.manager->connectAllStage6_KIV();
        machine.manager->connectAllStage7_KIVDeviceInfo();
        machine.manager->connectAllStage8_RecordingInfo();
        state.ResumeTiming();
        const auto t0 = machine.clock.now();
        const double cpu0 = cpuSeconds();
        machine.manager->batteryTest();
        const double cpu = cpuSeconds() - cpu0;
        int judged = 0;
        machine.manager->forEachDevice([&](kiv::AttachedDevice& d) {
            // Needs exactly the wanted number of readings as well as a connected battery. The
            // count is taken while the machine still exists, since the devices are gone after the
            // reset below.
            judged += d.batteryTestReadings.size() == kiv::BatteryTest::kReadingsWanted && d.getBatteryConnected() ? 1 : 0;
        });
        report(state, std::chrono::duration<double>(machine.clock.now() - t0).count(), cpu);
        state.PauseTiming();
        owned.reset();
        // Resumed before the result is checked, so the timer is running whether the loop goes on
        // or breaks off.
        state.ResumeTiming();
        if (judged != count) {
            state.SkipWithError("not every logger gave twenty readings of a connected battery");
            break;
        }
    }
}
// The iteration count is fixed because connecting is paused time: left to choose, the library
// would go by the short timed part and repeat the long setup many times.
BENCHMARK(batteryTest)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
