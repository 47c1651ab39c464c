#pragma once
// Sit-to-stand: the thigh's pitch rises above 60 degrees.

#include "core/analysis/TransitionV2.h"

namespace kiv {

class RiseTransitionV2 : public TransitionV2 {
public:
    RiseTransitionV2() : TransitionV2(kRise) {}

    bool isPastThreshold(double pitchDegrees) const override { return pitchDegrees > kUprightDegrees; }
};

}  // namespace kiv
