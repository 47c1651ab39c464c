#pragma once

namespace kiv {

class KivRangeDataList_Fast;

// Each stepping range's cadence in steps a minute (both legs), and each step event's rate:
// the instantaneous rate of its stride, smoothed over the strides around it.
void computeSteppingCadence(KivRangeDataList_Fast& list);

}  // namespace kiv
