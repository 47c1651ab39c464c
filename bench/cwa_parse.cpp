// Parses a one-day 100 Hz Axivity ".cwa" recording (72,000 blocks, 36.9 MB) into the
// accelerometer section. The file is made once from a few distinct blocks repeated with
// re-stamped times: ten seconds of movement after every twenty seconds of rest. Reports
// the heap peak of one parse against the size of the decoded samples (three 16-bit codes
// each). A second day, in continuous movement, repeats the moving blocks of the real AX3
// recording in the shared test data with fresh stamps: no still period, so every sample
// is held as it is.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "bench/ParsePeak.h"
#include "core/parse/CwaBlock.h"
#include "core/parse/DatxDataSection_Axivity.h"
#include "core/parse/DatxFileParser.h"
#include "core/parse/DatxHeader.h"
#include "core/parse/DatxSensorData.h"
#include "tests/core/parse/CwaFixtures.h"

namespace {

namespace fs = std::filesystem;
using namespace kiv::test;

constexpr int kSampleRate = 100;
constexpr int kSamplesPerBlock = 120;
constexpr int kBlockMilliseconds = 1000 * kSamplesPerBlock / kSampleRate;
constexpr int kBlocks = 86400 * kSampleRate / kSamplesPerBlock;
constexpr int kMovingBlocks = 8;   // about ten seconds
constexpr int kRestingBlocks = 17;  // about twenty seconds

// Fields of a block re-stamped as block `b` of a recording that starts 2024-03-04 00:00:00.
CwaBlockFields stampedAsBlock(int b)
{
    // Whole seconds in the stamp, the rest as a negative sample offset.
    const std::int64_t ms = static_cast<std::int64_t>(b) * kBlockMilliseconds;
    const std::int64_t seconds = ms / 1000;
    CwaBlockFields fields;
    fields.time = cwaTime(2024, 3, 4 + static_cast<int>(seconds / 86400), static_cast<int>(seconds / 3600 % 24),
                          static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    fields.offset = static_cast<std::int16_t>(-(ms % 1000) * kSampleRate / 1000);
    return fields;
}

struct CwaFile {
    fs::path folder;
    std::string name = "one_day";
    std::uintmax_t bytes = 0;

    CwaFile() : folder(fs::temp_directory_path() / "kiv_bench_cwa")
    {
        fs::create_directories(folder);
        std::mt19937 random(7);
        std::uniform_int_distribution<int> jitter(-40, 40);
        std::vector<std::vector<std::uint32_t>> moving(kMovingBlocks);
        for (auto& words : moving)
            for (int i = 0; i < kSamplesPerBlock; ++i)
                words.push_back(cwaSample(jitter(random) * 4, 60 + jitter(random), 240 + jitter(random)));
        std::vector<std::uint32_t> resting;
        for (int i = 0; i < kSamplesPerBlock; ++i)
            resting.push_back(cwaSample(i % 2, 0, 256 - i % 3));

        std::ofstream out(folder / (name + ".cwa"), std::ios::binary);
        const auto header = cwaHeader();
        out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
        for (int b = 0; b < kBlocks; ++b) {
            const CwaBlockFields fields = stampedAsBlock(b);
            const int phase = b % (kMovingBlocks + kRestingBlocks);
            const auto& words = phase < kMovingBlocks ? moving[static_cast<std::size_t>(phase)] : resting;
            const auto block = cwaBlock(fields, [&](std::size_t i) { return words[i]; });
            out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
        }
        out.close();
        bytes = fs::file_size(folder / (name + ".cwa"));
    }
    ~CwaFile() { fs::remove_all(folder); }
};

// Parses FILE (a folder, a name and its size in bytes) whole in each iteration, and reports the
// bytes read and the heap peak of the last parse.
template <class File>
void parseEachIteration(benchmark::State& state, const File& file)
{
    bench::ParsePeak last;
    for (auto _ : state) {
        last = bench::parseMeasuringPeak(file.folder.string() + "/", file.name, ".cwa");
        if (!last.ok)
            state.SkipWithError("parse failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(file.bytes));
    bench::reportPeak(state, last, file.bytes);
}

void BM_ParseOneDayCwa(benchmark::State& state)
{
    static const CwaFile file;
    parseEachIteration(state, file);
}
BENCHMARK(BM_ParseOneDayCwa)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A day in continuous movement: the blocks of the real recording in which the wearer moved
// throughout (no two seconds still), over and over with fresh stamps and sealed again.
struct MovingCwaFile {
    fs::path folder;
    std::string name = "moving_day";
    std::uintmax_t bytes = 0;
    std::string error;

    MovingCwaFile() : folder(fs::temp_directory_path() / "kiv_bench_cwa_moving")
    {
        const char* root = std::getenv("KIV_TESTDATA");
        const fs::path real = fs::path(root ? root : KIV_SHARED_TESTDATA) / "cwa" / "ax3_testfile.cwa";
        std::ifstream in(real, std::ios::binary);
        const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (file.size() < 1024 + 512) {
            error = "no real recording at " + real.string() + " (set KIV_TESTDATA)";
            return;
        }
        std::vector<std::vector<std::uint8_t>> moving;
        for (std::size_t at = 1024; at + 512 <= file.size(); at += 512) {
            std::vector<std::uint8_t> block(file.begin() + static_cast<std::ptrdiff_t>(at),
                                            file.begin() + static_cast<std::ptrdiff_t>(at + 512));
            if (movesThroughout(block))
                moving.push_back(std::move(block));
        }
        if (moving.empty()) {
            error = "no moving blocks in " + real.string();
            return;
        }
        fs::create_directories(folder);
        std::ofstream out(folder / (name + ".cwa"), std::ios::binary);
        out.write(file.data(), 1024);
        for (int b = 0; b < kBlocks; ++b) {
            std::vector<std::uint8_t> block = moving[static_cast<std::size_t>(b) % moving.size()];
            const CwaBlockFields fields = stampedAsBlock(b);
            putLE(block, kiv::CwaBlock::TIMESTAMP_AT, fields.time, 4);
            putLE(block, kiv::CwaBlock::TIMESTAMP_OFFSET_AT, static_cast<std::uint16_t>(fields.offset), 2);
            sealCwaBlock(block);
            out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
        }
        out.close();
        bytes = fs::file_size(folder / (name + ".cwa"));
    }
    ~MovingCwaFile() { fs::remove_all(folder); }

    // Four samples in five or more differ from the one before by more than the still
    // threshold at 8 g (a code sum of 2): still stretches inside such blocks stay short.
    static bool movesThroughout(const std::vector<std::uint8_t>& bytes)
    {
        const kiv::CwaBlock block(bytes.data());
        if (block.sampleCount() != kSamplesPerBlock)
            return false;
        std::vector<kiv::CwaBlock::Triplet> samples(kSamplesPerBlock);
        block.unpackSamples(samples);
        int moved = 0;
        for (std::size_t i = 1; i < samples.size(); ++i)
            moved += std::abs(samples[i].x - samples[i - 1].x) + std::abs(samples[i].y - samples[i - 1].y) +
                         std::abs(samples[i].z - samples[i - 1].z) >
                     2;
        return 5 * moved >= 4 * (kSamplesPerBlock - 1);
    }
};

void BM_ParseOneDayMovingCwa(benchmark::State& state)
{
    static const MovingCwaFile file;
    if (!file.error.empty()) {
        state.SkipWithError(file.error.c_str());
        return;
    }
    parseEachIteration(state, file);
}
BENCHMARK(BM_ParseOneDayMovingCwa)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The ".cwa" decoding alone, without the accelerometer section's chunks and columns.
void BM_DecodeOneDayCwaBlocks(benchmark::State& state)
{
    static const CwaFile file;
    const fs::path path = file.folder / (file.name + ".cwa");
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        std::vector<std::uint8_t> head(kiv::DatxDataSection_Axivity::kHeaderBlockLength);
        in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
        kiv::DatxHeader header;
        kiv::DatxDataSection_Axivity::decodeHeaderBlock(head, header);
        kiv::DatxDataSection_Axivity section;
        kiv::DatxSensorData sensors;
        if (!section.read(in, static_cast<std::uint32_t>(file.bytes), header, sensors))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(section.sectorList.totalSamples);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(file.bytes));
}
BENCHMARK(BM_DecodeOneDayCwaBlocks)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
