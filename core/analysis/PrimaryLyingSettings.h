#pragma once
// TEAN's limits of one analysis in main-list samples, and the window of the day being examined.
#include <cstddef>
#include <cstdint>

namespace kiv {

class AlgorithmParams_TEAN;

struct PrimaryLyingSettings {
    // Limits from the parameters at `frequency` samples a second.
    static PrimaryLyingSettings from(const AlgorithmParams_TEAN& params, std::int32_t frequency);

    std::int32_t maxLongBouts = 5;
    std::int64_t maxUprightSamples = 0;
    std::int64_t minLongBoutSamples = 0;
    std::int64_t joinBoutSamples = 0;
    std::int64_t minLyingSamples = 0;
    std::int32_t maxSteps = 100;
    std::size_t windowFirst = 0;
    std::size_t windowLast = 0;
    std::int64_t sedentaryTotal = 0;
};

}  // namespace kiv
