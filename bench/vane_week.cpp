// "VANE" and the classification core with its sedentary statistics on a week-long 20 Hz
// recording of ordinary days (nights in bed, desk work, walks, a ride, evenings on the sofa). Also the chunk selections the statistics make,
// a second at a time out of a day-long moving chunk. Reports the heap peak of one analysis
// over what the parsed recording holds, and the process's resident peak.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <sys/resource.h>
#include <unistd.h>

#include "bench/HeapPeak.h"
#include "bench/OrdinaryWeek.h"
#include "core/analysis/AlgorithmInputs.h"
#include "core/analysis/AlgorithmOutputs.h"
#include "core/analysis/AlgorithmParams.h"
#include "core/analysis/KivAnalyser.h"
#include "core/analysis/KivAnalysisAlgorithm_VANE.h"
#include "core/analysis/KivAnalysisAlgorithm_VbEquivalent.h"
#include "core/parse/DatxDataSection_Accelerometer.h"
#include "core/validate/DatxFileValidator.h"
#include "tests/support/ScriptedRecording.h"

namespace {


double residentPeakMB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

template <typename Algorithm>
void analyseWeek(benchmark::State& state)
{
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("vane_bench_" + std::to_string(::getpid()))).string() + "/";
    std::filesystem::create_directories(folder);
    const auto parser = bench::ordinaryWeek().parse(folder, "week");
    std::filesystem::remove_all(folder);
    if (parser->getStatus() != 2) {
        state.SkipWithError("parse failed");
        return;
    }
    const auto& section = static_cast<const kiv::DatxDataSection_Accelerometer&>(parser->getDataSection());
    kiv::KivAnalyser analyser;
    kiv::DatxFileValidator validator;
    const kiv::AlgorithmParams params;
    std::size_t peak = 0;
    for (auto _ : state) {
        const bench::HeapPeak heap;
        analyser.mainRanges.clear();
        analyser.taggedRanges.clear();
        const kiv::AlgorithmInputs inputs(section, validator, params);
        kiv::AlgorithmOutputs outputs(analyser.mainRanges, analyser.secondRanges, analyser.thirdRanges,
                                      analyser.eventRanges, analyser.taggedRanges, analyser.stepLevels,
                                      analyser.timeInBed);
        Algorithm algorithm;
        if (algorithm.analyse(inputs, outputs) != 1)
            state.SkipWithError("analysis failed");
        peak = std::max(peak, heap.bytes());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * section.chunkList.totalSamples);
    state.counters["samples_M"] = section.chunkList.totalSamples / 1e6;
    state.counters["ranges"] = static_cast<double>(analyser.mainRanges.count());
    state.counters["analysis_heap_peak_MB"] = static_cast<double>(peak) / 1e6;
    state.counters["process_rss_peak_MB"] = residentPeakMB();
}

// One second at a time out of a moving chunk a day long.
void selectSecondsOfMovingDay(benchmark::State& state)
{
    constexpr std::uint32_t kRate = 20;
    constexpr std::uint32_t kDaySamples = 86400 * kRate;
    kiv::AccelDataChunkList list;
    auto chunk = std::make_unique<kiv::AccelChunk_Uncompressed>();
    // assign, not resize: gcc 12 at -O3 falsely sees resize's move of the (no) old samples
    // running past the new block (-Warray-bounds, -Wstringop-overflow).
    chunk->samples.assign(3 * static_cast<std::size_t>(kDaySamples), 128);
    list.chunks.push_back(std::move(chunk));
    list.chunkStarts = {0};
    list.totalSamples = kDaySamples;
    std::uint32_t first = 0;
    for (auto _ : state) {
        list.selectSampleRange(first, first + kRate - 1);
        benchmark::DoNotOptimize(list.getSelectedChunk(0).getSampleCount());
        first = (first + kRate * 61) % (kDaySamples - kRate);
    }
}

}  // namespace

BENCHMARK(analyseWeek<kiv::KivAnalysisAlgorithm_VANE>)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(analyseWeek<kiv::KivAnalysisAlgorithm_VbEquivalent>)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(selectSecondsOfMovingDay)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
