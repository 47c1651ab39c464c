#pragma once
// Sample windows of the step-cycle pairing, scaled to the sample frequency of the series the
// cycles are found in.

#include <cstdint>

namespace kiv {

struct StepDetectionSettings {
    explicit StepDetectionSettings(std::uint32_t sampleFrequency);

    // Longest stretch searched for a peak or a trough after a candidate maximum.
    std::int32_t halfSecond;
    // Two cycle minima must lie strictly between these distances apart.
    std::int32_t cycleMinimum;
    std::int32_t cycleMaximum;
    std::int32_t minimumSpacing;
};

}  // namespace kiv
