#pragma once
// GHLA's time in bed: every long lying bout of a night is a bed (or, when the night lies for
// less than four hours, only its longest bout), each grown across neighbouring ranges while
// the wearer stays up for short spells only.
#include <cstdint>

#include "core/analysis/GhlaBedStage.h"

namespace kiv {

class DatxFileValidator;
class KivRangeData;
class KivRangeDataList_Fast;
class TibData;
struct TibDay;

void detectTimeInBedGhla(GhlaBedStage& stage, KivRangeDataList_Fast& mainList, KivRangeDataList_Fast& bedList,
                         const DatxFileValidator& validator, TibData& timeInBed);
void detectTimeInBedGhlaForDay(GhlaBedStage& stage, KivRangeDataList_Fast& mainList, KivRangeDataList_Fast& bedList,
                               std::uint32_t dayFirst, std::uint32_t dayLast, TibDay& tibDay);
// Marks the day's chosen bouts and puts a bed over each.
void selectBedBouts(const GhlaBedStage& stage, KivRangeDataList_Fast& mainList, KivRangeDataList_Fast& bedList);
void extendBedBouts(const GhlaBedStage& stage, KivRangeDataList_Fast& mainList, KivRangeDataList_Fast& bedList);
// Whether the walk away from `bout` goes on over `range`; `interruptionSamples` keeps the
// upright and stepping time in a row.
bool continuesBedWalk(const GhlaBedStage& stage, const KivRangeData& bout, const KivRangeData& range,
                      std::int64_t& interruptionSamples);

}  // namespace kiv
