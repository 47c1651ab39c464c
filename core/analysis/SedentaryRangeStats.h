#pragma once

namespace kiv {

class DatxDataSection_Accelerometer;
class KivRangeDataList_Fast;

// Posture and stillness statistics of every sedentary range from the chunks under it, and each
// range's mean still stretch relative to the longest of the recording. Leaves the chunk list
// selecting the last range.
void computeSedentaryRangeStats(DatxDataSection_Accelerometer& section, KivRangeDataList_Fast& list);

}  // namespace kiv
