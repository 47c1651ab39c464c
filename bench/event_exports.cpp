// The events and 15-second epoch exports of a 7-day recording at 20 samples a second: rows and
// bytes written per second. Both take an AbsSumDiff of the raw samples under every row, so the
// week has its 12 million raw samples per axis as well as its ranges.

#include <benchmark/benchmark.h>

#include "bench/ExportWeek.h"
#include "core/exports/Export15sEpochs.h"
#include "core/exports/ExportEvents.h"
#include "core/parse/DatxDataSection_Accelerometer.h"

namespace {

void fillRawWeek(kiv::test::ExportScene& scene, kiv::FileHandle h)
{
    constexpr std::uint32_t rate = 20;
    const std::size_t samples = std::size_t{kiv::bench::kWeekDays} * 86'400 * rate;
    kiv::DatxFileParser& parser = scene.manager.getParser(h);
    auto& section = dynamic_cast<kiv::DatxDataSection_Accelerometer&>(parser.getDataSection());
    parser.getHeader().sampleRate = rate;
    section.settings.sampleRate = rate;
    section.channels.assign(3, std::vector<std::uint16_t>(samples));
    std::uint32_t noise = 12345;
    for (std::size_t i = 0; i < samples; ++i)
        for (auto& column : section.channels) {
            noise = noise * 1664525u + 1013904223u;
            column[i] = static_cast<std::uint16_t>(96 + (noise >> 27));
        }
}

template <typename Export>
void exportWeek(benchmark::State& state)
{
    kiv::bench::exportWeek<Export>(state, "bench", fillRawWeek);
}

void eventsWeek(benchmark::State& state) { exportWeek<kiv::ExportEvents>(state); }
void fifteenSecondEpochsWeek(benchmark::State& state) { exportWeek<kiv::Export15sEpochs>(state); }

}  // namespace

BENCHMARK(eventsWeek)->Unit(benchmark::kMillisecond);
BENCHMARK(fifteenSecondEpochsWeek)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
