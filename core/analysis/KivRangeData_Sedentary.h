#pragma once
// Sedentary, primary-lying or secondary-lying range with its posture and stillness statistics
// and the marks the time-in-bed detections leave on it.

#include "core/analysis/KivRangeData.h"
#include "core/analysis/OrientationStats.h"
#include "core/analysis/StillnessStats.h"

namespace kiv {

class KivRangeData_Sedentary : public KivRangeData {
public:
    explicit KivRangeData_Sedentary(KivRangeType type) : KivRangeData(type) {}

    void setFlag(bool) override { flag = true; }
    void copyAttributes(std::uint32_t first, std::uint32_t last, const KivRangeData& source) override;

    // Built from a user-defined time in bed; a copy is not.
    bool userDefined = false;
    OrientationStats orientationStats;
    StillnessStats stillnessStats;
    std::int32_t candidateRank = 0;
    bool lyingOriented = false;
    bool chosenForBed = false;
    bool absorbedIntoBed = false;
};

}  // namespace kiv
