// The summary exports over a week of analysis results: rows and bytes written per second.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench/WeekOfRanges.h"
#include "core/exports/ExportAverageSummaries_SF.h"
#include "core/exports/ExportDailySummaries_SF.h"

namespace {

template <typename Export>
void exportWeek(benchmark::State& state)
{
    kiv::test::ExportScene scene;
    const kiv::FileHandle h = scene.addRecording("week");
    kiv::bench::fillWeek(scene, h);
    std::int64_t rows = 0;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        // "PA" in the tag rewrites the recording's own file on every run.
        Export exporter(Export::kKey);
        exporter.run(scene.manager, h, scene.output.path().wstring(), {2026, 3, 9, 8, 0, 0}, "benchPA", {});
        rows += static_cast<std::int64_t>(exporter.rows.size());
        state.PauseTiming();
        for (const auto& file : scene.outputFiles())
            bytes += static_cast<std::int64_t>(std::filesystem::file_size(file));
        state.ResumeTiming();
    }
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(bytes);
}

void dailySummariesWeek(benchmark::State& state) { exportWeek<kiv::ExportDailySummaries_SF>(state); }
void averageSummariesWeek(benchmark::State& state) { exportWeek<kiv::ExportAverageSummaries_SF>(state); }

}  // namespace

BENCHMARK(dailySummariesWeek)->Unit(benchmark::kMillisecond);
BENCHMARK(averageSummariesWeek)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
