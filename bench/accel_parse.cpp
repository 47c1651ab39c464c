// Parsing a week-long 20 Hz recording into sectors, chunks and per-axis columns.
// Reports file MB/s and samples/s on one core, and the heap peak of one parse against the
// size of the decoded samples (three 16-bit codes each).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include "bench/ParsePeak.h"
#include "core/parse/DatxFileParser.h"

namespace {

using kiv::AccelSample;

// First touches of fresh pages: what separates a cold parse from a warm one.
long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

constexpr int kRate = 20;
constexpr std::size_t kWeekSamples = 7ull * 86400 * kRate;

struct Profile {
    const char* name;
    bool tenBit;
    std::size_t still;   // samples of a held posture
    std::size_t moving;  // samples of movement between postures
};

// Still postures with movement between them, the logger's own run compression applied.
std::vector<std::uint8_t> sampleBytes(const Profile& p)
{
    const std::uint16_t scale = p.tenBit ? 4 : 1;
    std::vector<std::uint8_t> out;
    std::uint32_t seed = 12345;
    const auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    const auto put = [&](const AccelSample& s) {
        if (p.tenBit)
            out.insert(out.end(), {static_cast<std::uint8_t>(s[0] >> 2), static_cast<std::uint8_t>(s[1] >> 2),
                                   static_cast<std::uint8_t>(s[2] >> 2),
                                   static_cast<std::uint8_t>((s[0] & 3) | (s[1] & 3) << 2 | (s[2] & 3) << 4)});
        else
            out.insert(out.end(), {static_cast<std::uint8_t>(s[0]), static_cast<std::uint8_t>(s[1]),
                                   static_cast<std::uint8_t>(s[2])});
    };
    const auto putRun = [&](std::size_t repetitions) {
        while (repetitions > 0) {
            const auto n = static_cast<std::uint8_t>(std::min<std::size_t>(repetitions, 255));
            if (p.tenBit)
                out.insert(out.end(), {0, 0, 0, n});
            else
                out.insert(out.end(), {0, 0, n});
            repetitions -= n;
        }
    };
    std::size_t written = 0;
    for (std::size_t posture = 0; written < kWeekSamples; ++posture) {
        const std::size_t still = std::min(p.still, kWeekSamples - written);
        if (still > 0) {
            put({static_cast<std::uint16_t>((100 + posture % 7 * 9) * scale),
                 static_cast<std::uint16_t>((120 + posture % 5 * 11) * scale),
                 static_cast<std::uint16_t>((180 - posture % 3 * 13) * scale)});
            putRun(still - 1);
            written += still;
        }
        const std::size_t moving = std::min(p.moving, kWeekSamples - written);
        for (std::size_t i = 0; i < moving; ++i)
            put({static_cast<std::uint16_t>((60 + next() % 130) * scale + next() % scale),
                 static_cast<std::uint16_t>((60 + next() % 130) * scale + next() % scale),
                 static_cast<std::uint16_t>((60 + next() % 130) * scale + next() % scale)});
        written += moving;
    }
    return out;
}

std::string writeRecording(const Profile& p, const std::string& folder)
{
    const std::vector<std::uint8_t> data = sampleBytes(p);
    const std::size_t payload = p.tenBit ? 248 : 252;
    const std::size_t sectors = (data.size() + payload - 1) / payload;
    kiv::DatxFileParser writer;
    kiv::DatxHeader& h = writer.getHeader();
    h.deviceType = p.tenBit ? 4 : 7;
    h.deviceCode = p.tenBit ? 16 : 15;
    h.firmwareVersion = 700;
    h.bitResolution = p.tenBit ? 10 : 8;
    h.sampleRate = kRate;
    h.rangeCode = 1;
    h.dataLayout = 3;
    h.startDateTime = kiv::DateTime(2026, 3, 2, 8, 0, 0);
    h.stopSector = static_cast<std::uint32_t>(sectors - 1);
    writer.getDataSection().rawData = data;
    for (std::size_t i = 0; i < sectors; ++i) {
        writer.getSensorData().addBatteryRecord(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i * 4), true);
        writer.getSensorData().addBatteryValue(170);
    }
    const std::string name = std::string("week_") + p.name;
    if (!writer.writeDatxFile(folder, name))
        std::abort();
    return name;
}

// `warm`: freed memory stays with the process, so a parse after the first one finds its
// pages mapped already. Cold runs pay the kernel's first touch of every page, which on a
// virtual machine can cost more than the parse itself.
void parseWeek(benchmark::State& state, Profile profile, bool warm)
{
    mallopt(M_MMAP_THRESHOLD, warm ? 1 << 30 : 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, warm ? 1 << 30 : 128 * 1024);
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("accel_bench_" + std::to_string(::getpid()))).string() + "/";
    std::filesystem::create_directories(folder);
    const std::string name = writeRecording(profile, folder);
    const auto fileBytes = std::filesystem::file_size(folder + name + ".datx");

    bench::ParsePeak last;
    long faults = 0;
    for (auto _ : state) {
        const long faultsBefore = minorFaults();
        last = bench::parseMeasuringPeak(folder, name, ".datx");
        if (!last.ok)
            state.SkipWithError("parse failed");
        faults += minorFaults() - faultsBefore;
    }
    std::filesystem::remove_all(folder);

    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileBytes));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * last.samples));
    bench::reportPeak(state, last, fileBytes);
    state.counters["faults_per_parse"] = static_cast<double>(faults) / static_cast<double>(state.iterations());
}

}  // namespace

#define ACCEL_PARSE_BENCHMARKS(name, profile)                                                     \
    BENCHMARK_CAPTURE(parseWeek, name##_cold, profile, false)->Unit(benchmark::kMillisecond)->MinTime(2.0); \
    BENCHMARK_CAPTURE(parseWeek, name##_warm, profile, true)->Unit(benchmark::kMillisecond)->MinTime(2.0)

ACCEL_PARSE_BENCHMARKS(week_8bit_typical, (Profile{"8bit_typical", false, 2400, 1200}));
ACCEL_PARSE_BENCHMARKS(week_10bit_typical, (Profile{"10bit_typical", true, 2400, 1200}));
ACCEL_PARSE_BENCHMARKS(week_8bit_moving, (Profile{"8bit_moving", false, 1, 1000000}));
ACCEL_PARSE_BENCHMARKS(week_10bit_moving, (Profile{"10bit_moving", true, 1, 1000000}));

BENCHMARK_MAIN();
