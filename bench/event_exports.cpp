// The events and 15-second epoch exports of a week-long 20 Hz recording analysed with "VANE":
// rows and bytes written per second of processor time. Both sum the raw samples under every
// row, strides included. Only the exports are timed.

#include <benchmark/benchmark.h>

#include "bench/AnalysedWeek.h"
#include "core/exports/Export15sEpochs.h"
#include "core/exports/ExportEvents.h"

namespace {

void eventsWeek(benchmark::State& state) { bench::exportWeek<kiv::ExportEvents>(state, "bench"); }
void fifteenSecondEpochsWeek(benchmark::State& state) { bench::exportWeek<kiv::Export15sEpochs>(state, "bench"); }

}  // namespace

BENCHMARK(eventsWeek)->Unit(benchmark::kMillisecond);
BENCHMARK(fifteenSecondEpochsWeek)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
