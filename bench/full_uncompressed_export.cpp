// The full uncompressed export of a week recorded at 20 Hz (12,096,000 samples): rows and
// bytes written per second.
//
// The export reads the chunks, sectors, sensor records and main ranges of a recording, so the
// week is made in those terms: a short scripted recording is analysed for real, then given a
// week of five-minute rounds (a minute of movement stored sample by sample, four minutes still
// stored as one run), sectors of 84 samples with one sensor record each, and ranges at 10 per
// second changing with every round.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "core/exports/ExportFullUncompressedData.h"
#include "tests/core/exports/RawExportScene.h"

namespace {

constexpr std::uint32_t kRate = 20;
constexpr std::uint32_t kWeekSamples = 7 * 86'400 * kRate;
constexpr std::uint32_t kRoundSamples = 5 * 60 * kRate;
constexpr std::uint32_t kMovingSamples = 60 * kRate;
constexpr std::uint32_t kSectorSamples = 84;

void fillWeek(kiv::test::RawExportScene& scene)
{
    scene.clearChunks();
    std::vector<std::uint16_t> moving;
    for (std::uint32_t i = 0; i < kMovingSamples; ++i)
        moving.insert(moving.end(), {static_cast<std::uint16_t>(100 + i % 50), static_cast<std::uint16_t>(140 - i % 30),
                                     static_cast<std::uint16_t>(190 + i % 7)});
    for (std::uint32_t s = 0; s < kWeekSamples; s += kRoundSamples) {
        scene.addUncompressed(s, moving);
        scene.addCompressed(s + kMovingSamples, 128, 131, 190, kRoundSamples - kMovingSamples);
    }
    std::vector<kiv::test::StoredSector> sectors;
    std::vector<std::uint16_t> battery;
    for (std::uint32_t s = 0; s < kWeekSamples; s += kSectorSamples) {
        sectors.push_back({{}, s, std::min(kSectorSamples, kWeekSamples - s)});
        battery.push_back(static_cast<std::uint16_t>(200 - s / (kWeekSamples / 40)));
    }
    scene.setSectors(sectors);
    scene.setSensorRecords(battery);

    kiv::KivAnalyser& analyser = scene.analyser(scene.handle);
    analyser.mainRanges.clear();
    analyser.mainRanges.sampleFrequency = 10;
    const std::uint32_t listRound = kRoundSamples / 2;
    for (std::uint32_t s = 0; s < kWeekSamples / 2; s += listRound) {
        scene.add(scene.handle, s, s + listRound / 5 - 1, kiv::RANGE_UPRIGHT);
        scene.add(scene.handle, s + listRound / 5, s + listRound - 1, kiv::RANGE_SEDENTARY);
    }
}

void fullUncompressedWeek(benchmark::State& state)
{
    kiv::test::RawExportScene scene;
    fillWeek(scene);
    std::int64_t rows = 0;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        kiv::ExportFullUncompressedData exporter(kiv::ExportFullUncompressedData::kKey);
        exporter.run(scene.manager, scene.handle, scene.output.path().wstring(), {2026, 3, 9, 8, 0, 0}, "bench", {});
        rows += exporter.lastSampleIndex;
        state.PauseTiming();
        for (const auto& file : scene.outputFiles())
            bytes += static_cast<std::int64_t>(std::filesystem::file_size(file));
        state.ResumeTiming();
    }
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(bytes);
}

}  // namespace

// Wall time: the file is written to disk, and that is part of the cost.
BENCHMARK(fullUncompressedWeek)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_MAIN();
