// The summary exports over a week of analysis results: rows and bytes written per second.

#include <benchmark/benchmark.h>

#include "bench/ExportWeek.h"
#include "core/exports/ExportAverageSummaries_SF.h"
#include "core/exports/ExportDailySummaries_SF.h"

namespace {

// "PA" in the tag rewrites the recording's own file on every run.
template <typename Export>
void exportWeek(benchmark::State& state)
{
    kiv::bench::exportWeek<Export>(state, "benchPA", [](kiv::test::ExportScene&, kiv::FileHandle) {});
}

void dailySummariesWeek(benchmark::State& state) { exportWeek<kiv::ExportDailySummaries_SF>(state); }
void averageSummariesWeek(benchmark::State& state) { exportWeek<kiv::ExportAverageSummaries_SF>(state); }

}  // namespace

BENCHMARK(dailySummariesWeek)->Unit(benchmark::kMillisecond);
BENCHMARK(averageSummariesWeek)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
