#pragma once
// One parse of a recording file into the accelerometer section, with the heap it held at
// its peak, and the counters that set that peak against the decoded samples (three 16-bit
// codes each).

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include "bench/HeapPeak.h"
#include "core/parse/DatxDataSection_Accelerometer.h"
#include "core/parse/DatxFileParser.h"

namespace bench {

struct ParsePeak {
    bool ok = false;
    std::size_t samples = 0;
    std::size_t peakBytes = 0;
};

inline ParsePeak parseMeasuringPeak(const std::string& folder, const std::string& name, const std::string& extension)
{
    ParsePeak result;
    const HeapPeak heap;
    kiv::DatxFileParser parser;
    parser.parseFile(folder, name, extension);
    result.ok = parser.getStatus() == 2;
    const auto& section = static_cast<const kiv::DatxDataSection_Accelerometer&>(parser.getDataSection());
    result.samples = section.chunkList.totalSamples;
    benchmark::DoNotOptimize(section.channels.data());
    result.peakBytes = heap.bytes();
    return result;
}

inline void reportPeak(benchmark::State& state, const ParsePeak& last, std::size_t fileBytes)
{
    const double decoded = static_cast<double>(last.samples) * 3 * sizeof(std::uint16_t);
    state.counters["file_MB"] = static_cast<double>(fileBytes) / 1e6;
    state.counters["decoded_MB"] = decoded / 1e6;
    state.counters["peak_MB"] = static_cast<double>(last.peakBytes) / 1e6;
    state.counters["peak_per_decoded"] = static_cast<double>(last.peakBytes) / decoded;
}

}  // namespace bench
