// "CREA", "GHLA" and "STAC" on a week-long 20 Hz recording of ordinary days, each after the
// validation the file manager would run for it (MORA, or NESS for "STAC"). One analysis per
// iteration into freshly cleared lists; the time limit to meet is 3 s on one core.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

#include "bench/OrdinaryWeek.h"
#include "core/analysis/AlgorithmInputs.h"
#include "core/analysis/AlgorithmOutputs.h"
#include "core/analysis/AlgorithmParams.h"
#include "core/analysis/KivAnalyser.h"
#include "core/analysis/KivAnalysisAlgorithm_CREA.h"
#include "core/analysis/KivAnalysisAlgorithm_GHLA.h"
#include "core/analysis/KivAnalysisAlgorithm_STAC.h"
#include "core/parse/DatxDataSection_Accelerometer.h"
#include "core/validate/DatxFileValidator.h"

namespace {

// Parsing and validation run once, ahead of the timing loop, and every iteration then analyses the
// same parsed section with the same validator. Only the analyser's lists and the algorithm object
// change between iterations.
template <typename Algorithm>
void analyseWeek(benchmark::State& state, const char* validation)
{
    // The process id in the name keeps two benchmark processes running at once from deleting each
    // other's folder.
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("refined_bench_" + std::to_string(::getpid()))).string() + "/";
    std::filesystem::create_directories(folder);
    const auto parser = bench::ordinaryWeek().parse(folder, "week");
    std::filesystem::remove_all(folder);
    kiv::DatxFileValidator validator;
    validator.setValidationAlgorithm(validation);
    validator.doValidation(*parser);
    // Checked before the data section is used: the cast below is unchecked, and the day lists are
    // sized from the validator's result.
    if (parser->getStatus() != 2 || validator.getStatus() != kiv::DatxFileValidator::kStatusValidated) {
        state.SkipWithError("parse or validation failed");
        return;
    }
    const auto& section = static_cast<const kiv::DatxDataSection_Accelerometer&>(parser->getDataSection());
    kiv::KivAnalyser analyser;
    const kiv::AlgorithmParams params;
    std::size_t beds = 0;
    for (auto _ : state) {
        // Clearing is kept off the clock. The bed days must be set up again after each clear, one
        // per day the validator found, before the algorithm runs.
        state.PauseTiming();
        analyser.mainRanges.clear();
        analyser.taggedRanges.clear();
        analyser.timeInBed.clear();
        analyser.timeInBed.initialiseDays(validator.recordingStart, validator.getAlgorithm().days.size(), false,
                                          false);
        state.ResumeTiming();
        const kiv::AlgorithmInputs inputs(section, validator, params);
        kiv::AlgorithmOutputs outputs(analyser.mainRanges, analyser.secondRanges, analyser.thirdRanges,
                                      analyser.eventRanges, analyser.taggedRanges, analyser.stepLevels,
                                      analyser.timeInBed);
        // A new object each time, so no state inside the algorithm carries over from the previous
        // iteration.
        Algorithm algorithm;
        if (algorithm.analyse(inputs, outputs) != kiv::AnalysisAlgorithm::kStatusOk)
            state.SkipWithError("analysis failed");
        // Reset per iteration, so the counter reports the beds of the last run and not the sum of
        // three.
        beds = 0;
        for (const auto& day : analyser.timeInBed.days)
            beds += day.bedFound ? 1 : 0;
    }
    // In millions: seven full days at 20 Hz are 12,096,000 samples, shown as 12.096.
    state.counters["samples_M"] = section.chunkList.totalSamples / 1e6;
    state.counters["ranges"] = static_cast<double>(analyser.mainRanges.count());
    state.counters["days_with_bed"] = static_cast<double>(beds);
}

void analyseCrea(benchmark::State& state) { analyseWeek<kiv::KivAnalysisAlgorithm_CREA>(state, "MORA"); }
void analyseGhla(benchmark::State& state) { analyseWeek<kiv::KivAnalysisAlgorithm_GHLA>(state, "MORA"); }
void analyseStac(benchmark::State& state) { analyseWeek<kiv::KivAnalysisAlgorithm_STAC>(state, "NESS"); }

}  // namespace

// A fixed iteration count spares the repeated calls the library otherwise makes to find one, each
// of which would parse and validate the week again. The limit of 3 s reads as 3000 ms here.
BENCHMARK(analyseCrea)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(analyseGhla)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(analyseStac)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
