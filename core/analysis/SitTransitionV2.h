#pragma once
// Stand-to-sit: the thigh's pitch falls below 30 degrees.

#include "core/analysis/TransitionV2.h"

namespace kiv {

class SitTransitionV2 : public TransitionV2 {
public:
    SitTransitionV2() : TransitionV2(kSit) {}

    bool isPastThreshold(double pitchDegrees) const override { return pitchDegrees < kSeatedDegrees; }
};

}  // namespace kiv
