// The summary exports of a week-long recording analysed with "VANE": rows and bytes written per
// second of processor time (the machine is shared; the wall time of each run, files written and
// renamed included, is in the Time column). The recording is made, parsed, validated and analysed
// once; only the exports are timed.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench/OrdinaryWeek.h"
#include "core/analysis/registerPostAnalysisTypes.h"
#include "core/exports/ExportAverageSummaries_SF.h"
#include "core/exports/ExportDailySummaries_SF.h"
#include "core/ui/KivFileManager.h"
#include "tests/support/TempFolder.h"

namespace {

struct AnalysedWeek {
    AnalysedWeek()
    {
        kiv::registerPostAnalysisTypes();
        bench::ordinaryWeek().write(recordings.str() + "/", "week");
        handle = manager.addFile(recordings.str() + "/", "week", ".datx");
        manager.startProcessing(handle, "VANE", manager.getDefaultParameters());
        manager.waitForProcessing();
    }

    kiv::test::TempFolder recordings;
    kiv::test::TempFolder output;
    kiv::KivFileManager manager;
    kiv::FileHandle handle = 0;
};

AnalysedWeek& week()
{
    static AnalysedWeek analysed;
    return analysed;
}

template <typename Export>
void exportWeek(benchmark::State& state)
{
    AnalysedWeek& w = week();
    if (!w.manager.getAnalyser(w.handle).isAnalysed()) {
        state.SkipWithError("the week was not analysed");
        return;
    }
    std::int64_t rows = 0;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        // "PA" in the tag rewrites the recording's own file on every run.
        Export exporter(Export::kKey);
        exporter.run(w.manager, w.handle, w.output.path().wstring(), {2026, 3, 9, 8, 0, 0}, "benchPA", {});
        rows += static_cast<std::int64_t>(exporter.rows.size());
        state.PauseTiming();
        for (const auto& file : kiv::test::filesIn(w.output.path()))
            bytes += static_cast<std::int64_t>(std::filesystem::file_size(file));
        state.ResumeTiming();
    }
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
    state.counters["ranges"] = static_cast<double>(w.manager.getAnalyser(w.handle).mainRanges.count());
    state.SetBytesProcessed(bytes);
}

void dailySummariesWeek(benchmark::State& state) { exportWeek<kiv::ExportDailySummaries_SF>(state); }
void averageSummariesWeek(benchmark::State& state) { exportWeek<kiv::ExportAverageSummaries_SF>(state); }

}  // namespace

BENCHMARK(dailySummariesWeek)->Unit(benchmark::kMillisecond);
BENCHMARK(averageSummariesWeek)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
