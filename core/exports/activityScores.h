#pragma once
// Activity scores in MET-hours: 1.25 MET for sedentary, lying and seated-transport time, 1.4 MET
// for standing, and for each stride of x seconds 1.4 + 2.6 x cadence / 120 MET, with the
// cadence 120 / x steps per minute.

#include <cstdint>

namespace kiv {

class KivRangeData;
class KivRangeDataList_Fast;

// `selection` is a cut copy of part of `full`, whose ranges the stepping scores look into for
// the strides that cross the cut.
double computeActivityScore(const KivRangeDataList_Fast& full, const KivRangeDataList_Fast& selection);
// `clipped` is `full` cut to a window; a stride crossing the cut counts in proportion.
double computeSteppingActivityScore(const KivRangeData& full, const KivRangeData& clipped, double sampleFrequency);
// One stride from sample a to sample b.
double strideActivityScore(std::uint32_t a, std::uint32_t b, double sampleFrequency);
// b is one past the last sample.
double sedentaryActivityScore(std::uint32_t a, std::uint32_t b, double sampleFrequency);

}  // namespace kiv
