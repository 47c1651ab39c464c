// How fast an emulated logger makes the sectors of a 7-day 20 Hz recording, against the
// 200,000 bytes per second a real logger sends at 2,000,000 baud: the emulator must stay far
// ahead of the line so that it is never what a download benchmark measures.
#include <benchmark/benchmark.h>

#include "emulation/emulator/LoggerEmulator.h"
#include "emulation/emulator/LoggerProtocol.h"

using namespace kiv::emulator;

namespace {

constexpr double WeekSeconds = 7 * 86400.0;
constexpr double LineBytesPerSecond = protocol::kDownloadBaud / 10.0;

const RecordingMemory& weekRecording(LoggerFamily family)
{
    static std::unique_ptr<LoggerEmulator> loggers[3];
    auto& logger = loggers[static_cast<int>(family)];
    if (!logger) {
        logger = LoggerEmulator::create(family);
        RecordingSpec spec;
        spec.script = SignalScript::dayLike(42, WeekSeconds);
        logger->setRecordingParameters({10, 20, 4, 1, false});
        logger->loadRecording(spec);
    }
    return *logger->memory();
}

void BM_LoadWeekRecording(benchmark::State& state)
{
    const auto family = static_cast<LoggerFamily>(state.range(0));
    for (auto _ : state) {
        const auto logger = LoggerEmulator::create(family);
        RecordingSpec spec;
        spec.script = SignalScript::dayLike(42, WeekSeconds);
        logger->setRecordingParameters({10, 20, 4, 1, false});
        benchmark::DoNotOptimize(logger->loadRecording(spec).sectorCount());
    }
}
BENCHMARK(BM_LoadWeekRecording)->Arg(int(LoggerFamily::MK4))->Arg(int(LoggerFamily::MK4Plus))
    ->Unit(benchmark::kMillisecond);

void BM_StreamWeekSectors(benchmark::State& state)
{
    const RecordingMemory& memory = weekRecording(static_cast<LoggerFamily>(state.range(0)));
    std::uint32_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(memory.sector(next));
        next = next == memory.stopSector() ? 0 : next + 1;
    }
    const double bytes = double(state.iterations()) * protocol::kSectorBytes;
    state.SetBytesProcessed(std::int64_t(bytes));
    state.counters["sectors_in_week"] = memory.sectorCount();
    state.counters["line_seconds_per_cpu_second"] =
        benchmark::Counter(bytes / LineBytesPerSecond, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StreamWeekSectors)->Arg(int(LoggerFamily::MK4))->Arg(int(LoggerFamily::MK4Plus));

}  // namespace

BENCHMARK_MAIN();
