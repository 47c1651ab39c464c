#pragma once
// Tells the classification core that the recording was worn inverted.

#include "core/analysis/AlgorithmParams.h"

namespace kiv {

class AlgorithmParams_VbEquivalent : public AlgorithmParams {
public:
    static constexpr const char* kName = "VB_EQUIVALENT_ALGORITHM_PARAMS";

    AlgorithmParams_VbEquivalent() : AlgorithmParams(kName) {}

    bool invertData = false;
};

}  // namespace kiv
