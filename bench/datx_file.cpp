// Writing and reading back a downloaded recording, and the header block alone.
#include "core/parse/DatxFileParser.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The folder is made on the first call and the same path is returned from then on, so the
// benchmarks share it and main can remove it at the end.
std::string scratchFolder()
{
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "kivbench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        return pattern + "/";
    }();
    return folder;
}

// Adds one battery record and value for each full 256 bytes of the section: 1 << 20 bytes give
// 4096 of them, and zero bytes give none.
void fill(kiv::DatxFileParser& parser, std::size_t sectionBytes)
{
    kiv::DatxHeader& h = parser.getHeader();
    h.deviceType = 9;
    h.deviceCode = 18;
    h.sampleRate = 20;
    h.dataLayout = 3;
    h.versionText = "v8.11.5.93";
    h.startDateTime = kiv::DateTime(2021, 3, 7, 9, 0, 0);
    h.stopDateTime = kiv::DateTime(2021, 3, 14, 9, 0, 0);
    h.setupHistoryBlock.assign(256, 0);
    parser.createDataSection();
    parser.getDataSection().rawData.assign(sectionBytes, 0x5A);
    kiv::DatxSensorData& sensors = parser.getSensorData();
    sensors.sampleRate = 20;
    for (std::uint32_t i = 0; i < sectionBytes / 256; ++i) {
        sensors.addBatteryRecord(i, i, true);
        sensors.addBatteryValue(180);
    }
}

// The recording is filled in once, outside the timing, and each iteration writes it under the same
// name. The byte rate counts the data section alone, not the header or battery records.
void BM_WriteDatxFile(benchmark::State& state)
{
    kiv::DatxFileParser parser;
    fill(parser, static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        if (!parser.writeDatxFile(scratchFolder(), "bench")) {
            state.SkipWithError("write failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WriteDatxFile)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

void BM_ParseDatxFile(benchmark::State& state)
{
    kiv::DatxFileParser writer;
    fill(writer, static_cast<std::size_t>(state.range(0)));
    writer.writeDatxFile(scratchFolder(), "bench");
    for (auto _ : state) {
        // A new parser for each pass, so nothing parsed earlier is carried over; making and
        // destroying it is part of the timed work.
        kiv::DatxFileParser parser;
        parser.parseFile(scratchFolder(), "bench", ".datx");
        benchmark::DoNotOptimize(parser.getStatus());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParseDatxFile)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

void BM_HeaderBlockRoundTrip(benchmark::State& state)
{
    kiv::DatxFileParser parser;
    // An empty section is enough, as only the header is encoded.
    fill(parser, 0);
    std::vector<std::uint8_t> block(kiv::DatxHeader::kBlockLength);
    kiv::DatxHeader decoded;
    for (auto _ : state) {
        // Clears what the previous pass encoded, so each encoding starts from zeros; this is timed
        // too.
        std::fill(block.begin(), block.end(), 0);
        parser.getHeader().encodeBlock(block);
        benchmark::DoNotOptimize(decoded.decodeBlock(block, false));
    }
}
BENCHMARK(BM_HeaderBlockRoundTrip);

}  // namespace

// Written out in place of BENCHMARK_MAIN so that the scratch folder can be removed after the last
// benchmark. With the error code, a failed removal does not throw or change the exit status.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(scratchFolder(), ec);
    return 0;
}
