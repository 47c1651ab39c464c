#pragma once
// A validation day in the sample numbers of a list that counts its own rate.
#include <cstdint>

namespace kiv {

struct DayDataCharacteristics;

struct DaySamples {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
};

// The day's first and last sample at `listFrequency` samples a second: divided by the day's
// rate over the list's, never by less than 1. SampleRange::InvalidSampleNumber when the day
// then ends before it starts.
DaySamples daySamplesAt(const DayDataCharacteristics& day, std::uint32_t listFrequency);

}  // namespace kiv
