// The summary exports over a week of analysis results: rows and bytes written per second.
//
// The export reads only the day records and the range lists of a recording, so the week is
// made in those terms: a short scripted recording is analysed for real, then given seven
// validation days and a main range list of a day spent in five-minute rounds of sitting,
// standing, a minute's walk and standing again (about 1,150 ranges and 17,000 strides a day).

#include <benchmark/benchmark.h>

#include <filesystem>

#include "core/exports/ExportAverageSummaries_SF.h"
#include "core/exports/ExportDailySummaries_SF.h"
#include "tests/core/exports/ExportScene.h"

namespace {

using kiv::test::kSamplesPerDay;

constexpr std::uint32_t kDays = 7;

void fillWeek(kiv::test::ExportScene& scene, kiv::FileHandle h)
{
    scene.setDays(h, {2026, 3, 2, 0, 0, 0}, std::vector<kiv::test::SceneDay>(kDays));
    for (std::uint32_t s = 0; s + 3000 <= kDays * kSamplesPerDay; s += 3000) {
        scene.add(h, s, s + 1799, kiv::RANGE_SEDENTARY);
        scene.add(h, s + 1800, s + 2099, kiv::RANGE_UPRIGHT);
        scene.addStepping(h, s + 2100, s + 2699, 10);
        scene.add(h, s + 2700, s + 2999, kiv::RANGE_UPRIGHT);
        scene.addTransition(h, s + 1800, kiv::RANGE_SEDENTARY_TO_UPRIGHT);
        scene.addTransition(h, s + 2999, kiv::RANGE_UPRIGHT_TO_SEDENTARY);
    }
}

template <typename Export>
void exportWeek(benchmark::State& state)
{
    kiv::test::ExportScene scene;
    const kiv::FileHandle h = scene.addRecording("week");
    fillWeek(scene, h);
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
