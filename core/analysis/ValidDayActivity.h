#pragma once
#include <vector>

namespace kiv {

class KivRangeDataList_Fast;
class TibData;
struct DayDataCharacteristics;

// Steps (both legs) and upright samples per valid day, written to the time-in-bed data when at
// least one day is valid. Each day counts its stepping and cycling up to and including its first
// upright range; whatever follows that range is left out.
void computeValidDayActivityAverages(const std::vector<DayDataCharacteristics>& days,
                                     const KivRangeDataList_Fast& list, TibData& timeInBed);

}  // namespace kiv
