// MORA valid-day validation of a week at 20 Hz worn as people wear it: nights in bed turning
// over now and then, seated bouts, one to two hours of walking a day; and, as the worst case,
// a week of nothing but walking, where every epoch goes through the stride count. The
// recording is written by the recording kit and parsed once; each iteration validates it
// afresh. Reports samples per second on one core and the heap the validation holds at its
// peak, besides the parsed recording.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <sys/resource.h>
#include <unistd.h>

#include "bench/HeapPeak.h"
#include "core/parse/DatxDataSection_Accelerometer.h"
#include "core/parse/DatxFileParser.h"
#include "core/validate/DatxFileValidator.h"
#include "tests/support/ScriptedRecording.h"

namespace {

using kiv::emulator::Posture;
using kiv::test::kHour;
using kiv::test::kMinute;

constexpr int kDays = 7;

// One day from midnight; `day` varies the mix a little from day to day.
void addDay(kiv::test::ScriptedRecording& r, int day)
{
    const Posture sides[] = {Posture::LyingBack, Posture::LyingLeft, Posture::LyingRight};
    for (int turn = 0; turn < 15; ++turn)  // 00:00-07:30 in bed
        r.moving(kMinute, sides[turn % 3], 0.3, 0.5, 0.05).lying(sides[(turn + day) % 3], 29 * kMinute);
    r.walking(20 * kMinute).sitting(50 * kMinute).standing(10 * kMinute);  // to 08:50
    const double walkMinutes = 10 + 5 * (day % 3);
    for (int bout = 0; bout < 6; ++bout) {  // to 20:50: 6 x 2 h
        const bool ride = day % 2 == 0 && bout == 3;
        r.walking(walkMinutes * kMinute).sitting(45 * kMinute).standing(5 * kMinute);
        if (ride)
            r.cycling(20 * kMinute);
        r.sitting((60 - walkMinutes - (ride ? 20 : 0)) * kMinute);
        r.moving(10 * kMinute, Posture::Upright, 0.2, 0.7, 0.05);
    }
    r.sitting(2 * kHour).walking(10 * kMinute).moving(60 * kMinute, Posture::LyingBack, 0.2, 0.3, 0.04);
}

std::unique_ptr<kiv::DatxFileParser> parsedWeek(bool walkingOnly)
{
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("mora_bench_" + std::to_string(::getpid()))).string() + "/";
    std::filesystem::create_directories(folder);
    kiv::test::ScriptedRecording r(kiv::emulator::LoggerFamily::MK4);
    r.rate(20).startingAt(kiv::DateTime(2026, 3, 2, 0, 0, 0));
    for (int day = 0; day < kDays; ++day) {
        if (walkingOnly)
            r.walking(kiv::test::kDay);
        else
            addDay(r, day);
    }
    auto parser = r.parse(folder, "week");
    std::filesystem::remove_all(folder);
    return parser;
}

long peakResidentKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void moraWeek(benchmark::State& state, bool walkingOnly)
{
    const std::unique_ptr<kiv::DatxFileParser> week = parsedWeek(walkingOnly);
    kiv::DatxFileParser& parser = *week;
    if (parser.getStatus() != 2) {
        state.SkipWithError("the week did not parse");
        return;
    }
    const auto& section = static_cast<const kiv::DatxDataSection_Accelerometer&>(parser.getDataSection());
    const std::uint32_t samples = section.chunkList.totalSamples;
    std::size_t peak = 0;
    int validDays = 0;
    for (auto _ : state) {
        const bench::HeapPeak heap;
        kiv::DatxFileValidator validator;
        validator.setValidationAlgorithm("MORA");
        validator.doValidation(parser);
        peak = heap.bytes();
        validDays = static_cast<int>(validator.getAlgorithm().validDayCount);
        benchmark::DoNotOptimize(validator.getNumberOfDays());
    }
    const double decoded = static_cast<double>(samples) * 3 * sizeof(std::uint16_t);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * samples));
    state.counters["samples_M"] = samples / 1e6;
    state.counters["valid_days"] = validDays;
    state.counters["validation_peak_MB"] = static_cast<double>(peak) / 1e6;
    state.counters["validation_peak_per_decoded"] = static_cast<double>(peak) / decoded;
    state.counters["process_peak_RSS_MB"] = static_cast<double>(peakResidentKilobytes()) / 1e3;
}

}  // namespace

BENCHMARK_CAPTURE(moraWeek, worn, false)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(moraWeek, walking_only, true)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();
