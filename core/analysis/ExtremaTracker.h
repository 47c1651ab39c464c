#pragma once
// Local maxima and minima of an interval of a 16-bit sample series, and their pairing into
// step cycles: a maximum followed by a minimum, accepted cycles forming runs that close when
// the next maximum comes too late. Used by value, once per interval.

#include <cstdint>
#include <map>
#include <vector>

namespace kiv {

class ExtremaTracker {
public:
    using SampleValues = std::map<std::uint32_t, std::uint16_t>;

    void reset();
    // Finds the extrema of series[first .. last]; the end points are never extrema. A flat top
    // is recorded at its last sample with the number of equal steps before it, a flat bottom
    // at its first sample.
    void load(const std::vector<std::uint16_t>& series, std::uint32_t first, std::uint32_t last);
    // Replaces the working maps by the accepted cycles of the loaded interval; sets (never
    // clears) `extendRangeEnd` when a cycle may continue past the interval's end.
    void pairCycles(const std::vector<std::uint16_t>& series, std::int32_t halfSecond, std::int32_t stepAmplitude,
                    std::int32_t cycleMinimum, std::int32_t cycleMaximum, std::int32_t minimumSpacing,
                    bool& extendRangeEnd);

    static void setValue(SampleValues& map, std::uint32_t sample, std::uint16_t value) { map[sample] = value; }
    static void eraseEntry(SampleValues& map, std::uint32_t sample) { map.erase(sample); }

    SampleValues maxima;
    SampleValues minima;
    SampleValues workingMaxima;
    SampleValues workingMinima;
    SampleValues cycleAmplitudes;
    std::map<std::uint32_t, std::uint32_t> maximaPlateaus;
    std::vector<std::uint32_t> runEndMarkers;
    std::uint32_t firstSample = 0;
    std::uint32_t lastSample = 0;

private:
    void examineTail(const std::vector<std::uint16_t>& series, bool& extendRangeEnd) const;
};

}  // namespace kiv
