#pragma once
// The VANE classification pass: sedentary, upright and stepping ranges of a three-axis
// recording at ten samples a second, with one upright bout per upright range in tagged list 2.
// The whole of "VANE" and the first stage of the algorithms that refine its ranges.

#include <atomic>

namespace kiv {

class AlgorithmParams;
class DatxDataSection_Accelerometer;
class KivRangeDataList_Fast;
class TaggedRangeLists;

struct VaneStage {
    // Written by the pass on the analysing thread while other threads poll it.
    std::atomic<double> progress{0.0};
    double minSedentarySeconds = 10.0;
    double minUprightSeconds = 10.0;
};

// A "VANE_ALGORITHM_PARAMS" record sets the stage's shortest periods; any other leaves them.
void applyVaneParams(VaneStage& stage, const AlgorithmParams& params);

// The main list counts at ten samples a second; callers run the pass only for a recording
// that holds samples.
void runVaneStage(VaneStage& stage, const DatxDataSection_Accelerometer& section, KivRangeDataList_Fast& mainList,
                  TaggedRangeLists& tagged);

}  // namespace kiv
