// Stages 4 and 8 against N emulated loggers holding a recording, in virtual time: one
// command object serves every logger of a family at once, so the loggers' time should stay
// about the same from one logger to 32 while the CPU cost grows with their number. The
// bad-stop variant adds the stop-sector search and the one-sector read in stage 8.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "bench/LoggerMachine.h"
#include "emulation/emulator/RecordingSpec.h"

namespace {

using bench::cpuSeconds;

kiv::emulator::RecordingSpec recordingSpec(bool badStop)
{
    kiv::emulator::RecordingSpec spec;
    spec.script.still(1800, kiv::emulator::Posture::LyingBack).move(1800, kiv::emulator::Posture::Standing);
    spec.badStop = badStop;
    return spec;
}

// Connected up to stage 3, so that the recording information is what remains.
struct Machine : bench::LoggerMachine {
    Machine(int loggerCount, bool badStop)
        : LoggerMachine(loggerCount, [spec = recordingSpec(badStop)](kiv::emulator::LoggerEmulator& logger) {
              logger.loadRecording(spec);
          })
    {
        manager->connectAllStage0_Attached();
        manager->connectAllStage1_FTDI();
        manager->connectAllStage2_KIV();
        manager->connectAllStage3_KIVDeviceInfo();
    }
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
