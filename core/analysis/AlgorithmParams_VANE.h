#pragma once
// Shortest sedentary and upright bouts of the VANE-family classification.

#include <cstdint>

#include "core/analysis/AlgorithmParams.h"

namespace kiv {

class AlgorithmParams_VANE : public AlgorithmParams {
public:
    static constexpr const char* kName = "VANE_ALGORITHM_PARAMS";

    AlgorithmParams_VANE() : AlgorithmParams(kName) {}

    std::uint32_t minSedentarySeconds = 0;
    std::uint32_t minUprightSeconds = 0;
};

}  // namespace kiv
