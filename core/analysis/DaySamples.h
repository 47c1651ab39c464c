#pragma once
// A validation day in the sample numbers of a list that counts its own rate, and the ranges of
// such a list that the day covers.
#include <cstddef>
#include <cstdint>
#include <utility>

namespace kiv {

class KivRangeDataList_Fast;
struct DayDataCharacteristics;

struct DaySamples {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
};

// The day's first and last sample at `listFrequency` samples a second: divided by the day's
// rate over the list's, never by less than 1. SampleRange::InvalidSampleNumber when the day
// then ends before it starts.
DaySamples daySamplesAt(const DayDataCharacteristics& day, std::uint32_t listFrequency);

// Positions of the list's ranges holding the day's first and last sample; (0, 0) when either
// sample lies in no range. With `lastToNextDay` the range holding the day's last sample,
// unless it also holds the first, is left to the next day.
std::pair<std::size_t, std::size_t> dayRangeSpan(const KivRangeDataList_Fast& list, const DaySamples& day,
                                                 bool lastToNextDay);

}  // namespace kiv
