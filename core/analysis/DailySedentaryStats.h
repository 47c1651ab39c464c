#pragma once
// Per recording day: the lengths of the sedentary bouts, and per quarter hour of the day the
// sedentary time by bout length and by still-segment length, and the time by movement intensity.
#include <array>
#include <cstdint>
#include <vector>

namespace kiv {

class AccelDataChunkList;
class KivRangeDataList_Fast;
class TibData;
struct DayDataCharacteristics;
struct IntensityHistogram;

// Where the slots of one day start: the first slot's position and its index in the day's table.
struct DaySlots {
    std::uint32_t dayFirst = 0;
    std::size_t firstSlot = 0;
};

void computeDailySedentaryStats(const std::vector<DayDataCharacteristics>& days, AccelDataChunkList& chunks,
                                const KivRangeDataList_Fast& list, TibData& timeInBed);

// Slots lie a quarter hour apart and each sees the hour around it, so neighbouring slots overlap.
void fillBoutLengthSlots(const KivRangeDataList_Fast& list, const DaySlots& start,
                         std::vector<std::array<float, 6>>& slots);
void fillSegmentLengthSlots(const KivRangeDataList_Fast& list, const DaySlots& start,
                            std::vector<std::array<float, 7>>& slots);
// `start.dayFirst` in raw samples at the chunk list's rate.
void fillIntensitySlots(AccelDataChunkList& chunks, const DaySlots& start, std::vector<IntensityHistogram>& slots);

}  // namespace kiv
