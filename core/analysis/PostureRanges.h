#pragma once
// Sedentary and upright ranges from the averaged ten-per-second posture series, the short
// flickers between them absorbed, and one upright bout per upright range.

#include <cstdint>
#include <vector>

namespace kiv {

class KivRangeDataList_Fast;

// A posture threshold `fraction` of the way from minLevel to maxLevel.
std::uint16_t postureThreshold(std::uint16_t minLevel, std::uint16_t maxLevel, float fraction);

// Shortest sedentary or upright period, in samples at `sampleFrequency`, that is kept.
std::uint32_t minimumPeriodSamples(double seconds, std::uint32_t sampleFrequency);

// Writes sedentary (100) and upright (200) ranges over the samples the list does not already
// hold. A sedentary period turns upright above `up`, an upright one sedentary below `down`.
void classifyPostureRanges(const std::vector<std::uint16_t>& averaged, KivRangeDataList_Fast& list,
                           std::uint16_t up, std::uint16_t down);

// Re-types sedentary periods of at most `maxShortSedentary` samples (last - first) within
// upright time as upright, and upright ones of at most `maxShortUpright` within sedentary
// time as sedentary. Leading non-wear is passed over; the first other range is kept as it is.
void absorbShortRanges(KivRangeDataList_Fast& list, std::uint32_t maxShortSedentary, std::uint32_t maxShortUpright);

// Appends every upright range of the list to `bouts` as an upright bout numbered 0, 1, 2 ...
void buildUprightBouts(const KivRangeDataList_Fast& list, KivRangeDataList_Fast& bouts);

}  // namespace kiv
