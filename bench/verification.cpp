// The transfer tool's verification of one week-long 20 Hz recording: parse, MORA validation,
// the validation-only analysis and the daily summaries, run by the batch processor exactly as
// the workflow runs them. Reports the time per file on one core and the heap peak of one
// verification against the size of the decoded samples (three 16-bit codes each).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "bench/HeapPeak.h"
#include "core/analysis/DailySummaries.h"
#include "core/analysis/registerPostAnalysisTypes.h"
#include "core/ui/BatchProcessor.h"
#include "core/ui/KivFileManager.h"
#include "tests/core/validate/MoraRecordings.h"
#include "tests/support/TempFolder.h"

namespace {

constexpr int kDays = 7;
constexpr std::size_t kRate = 20;
constexpr double kDecodedBytes = kDays * 86400.0 * kRate * 3 * sizeof(std::uint16_t);

const kiv::test::TempFolder& weekFolder()
{
    static const kiv::test::TempFolder folder;
    static const bool written = [] {
        kiv::test::ScriptedRecording week(kiv::emulator::LoggerFamily::MK4);
        week.rate(kRate).startingAt(kiv::DateTime(2026, 3, 2, 0, 0, 0));
        for (int day = 0; day < kDays; ++day) {
            kiv::test::restlessNight(week, 7);
            kiv::test::activeDay(week, 17);
        }
        week.write(folder.str() + "/", "week");
        return true;
    }();
    (void)written;
    return folder;
}

void BM_VerifyWeek(benchmark::State& state)
{
    const std::string folder = weekFolder().str() + "/";
    kiv::registerPostAnalysisTypes();
    std::size_t peak = 0;
    std::size_t days = 0;
    for (auto _ : state) {
        const bench::HeapPeak heap;
        kiv::KivFileManager manager;
        manager.addPostAnalysis(kiv::DailySummaries::kKey);
        manager.getProcessingOptions().setAnalysisCode("VALI");
        const kiv::FileHandle handle = manager.addFile(folder, "week", ".datx");
        kiv::BatchProcessor batch(manager);
        batch.setKeepFileData(0);
        batch.start();
        while (!batch.isPaused())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto& summaries = dynamic_cast<const kiv::DailySummaries&>(
            manager.getAnalyser(handle).getPostAnalysis(kiv::DailySummaries::kKey));
        days = summaries.getDaySummaries().size();
        peak = std::max(peak, heap.bytes());
        batch.doNext();
    }
    if (days != kDays)
        state.SkipWithError("the week did not verify into seven days");
    state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
    state.counters["peak_per_decoded"] = static_cast<double>(peak) / kDecodedBytes;
    state.counters["days"] = static_cast<double>(days);
}
BENCHMARK(BM_VerifyWeek)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
