/*
 * Carries lying limits as plain public fields under a fixed name, set by the constructor so that
 * copyByName can recognise the record; limits start at zero.
 */
#pragma once
// Limits of TEAN's lying detection.

#include <cstdint>

#include "core/analysis/AlgorithmParams.h"

namespace kiv {

class AlgorithmParams_TEAN : public AlgorithmParams {
public:
    static constexpr const char* kName = "TEAN_ALGORITHM_PARAMS";

    AlgorithmParams_TEAN() : AlgorithmParams(kName) {}

    std::int32_t maxLongBouts = 0;
    double minLyingHours = 0.0;
    std::int32_t minLongBoutMinutes = 0;
    std::int32_t joinBoutMinutes = 0;
    std::int32_t maxUprightMinutes = 0;
    std::int32_t maxSteps = 0;
};

}  // namespace kiv
