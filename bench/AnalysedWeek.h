#pragma once
// The week-long recording of the export benchmarks, made, parsed, validated and analysed with
// "VANE" once per program, and the loop that times one export of it: rows and bytes written
// per second of processor time (the machine is shared; the wall time of each run, files
// written and renamed included, is in the Time column).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench/OrdinaryWeek.h"
#include "core/analysis/registerPostAnalysisTypes.h"
#include "core/ui/KivFileManager.h"
#include "tests/support/TempFolder.h"

namespace bench {

struct AnalysedWeek {
    AnalysedWeek()
    {
        kiv::registerPostAnalysisTypes();
        ordinaryWeek().write(recordings.str() + "/", "week");
        handle = manager.addFile(recordings.str() + "/", "week", ".datx");
        manager.startProcessing(handle, "VANE", manager.getDefaultParameters());
        manager.waitForProcessing();
    }

    kiv::test::TempFolder recordings;
    kiv::test::TempFolder output;
    kiv::KivFileManager manager;
    kiv::FileHandle handle = 0;
};

inline AnalysedWeek& analysedWeek()
{
    static AnalysedWeek analysed;
    return analysed;
}

template <typename Export>
void exportWeek(benchmark::State& state, const std::string& batchTag)
{
    AnalysedWeek& w = analysedWeek();
    if (!w.manager.getAnalyser(w.handle).isAnalysed()) {
        state.SkipWithError("the week was not analysed");
        return;
    }
    std::int64_t rows = 0;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        Export exporter(Export::kKey);
        exporter.run(w.manager, w.handle, w.output.path().wstring(), {2026, 3, 9, 8, 0, 0}, batchTag, {});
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

}  // namespace bench
