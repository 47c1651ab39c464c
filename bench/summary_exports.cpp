// The summary exports of a week-long recording analysed with "VANE": rows and bytes written per
// second of processor time. Only the exports are timed.

#include <benchmark/benchmark.h>

#include "bench/AnalysedWeek.h"
#include "core/exports/ExportAverageSummaries_SF.h"
#include "core/exports/ExportDailySummaries_SF.h"

namespace {

// "PA" in the tag rewrites the recording's own file on every run.
void dailySummariesWeek(benchmark::State& state) { bench::exportWeek<kiv::ExportDailySummaries_SF>(state, "benchPA"); }
void averageSummariesWeek(benchmark::State& state)
{
    bench::exportWeek<kiv::ExportAverageSummaries_SF>(state, "benchPA");
}

}  // namespace

BENCHMARK(dailySummariesWeek)->Unit(benchmark::kMillisecond);
BENCHMARK(averageSummariesWeek)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
