#pragma once
// Working record of GHLA's time-in-bed detection: its limits in main-list samples and the span
// of the day being examined.
#include <cstddef>
#include <cstdint>

namespace kiv {

struct GhlaBedStage {
    // Limits at `frequency` list samples a second.
    explicit GhlaBedStage(std::int32_t frequency = 10)
        : minimumBedBoutSamples(std::int64_t{frequency} * 3600),
          shortBoutSamples(std::int64_t{frequency} * 900),
          maximumInterruptionSamples(std::int64_t{frequency} * 900),
          minimumLyingSamples(std::int64_t{frequency} * 14400),
          crossingBedSamples(std::int64_t{frequency} * 86400)
    {
    }

    std::int64_t minimumBedBoutSamples;
    // A sedentary range up to this long is an interruption of a bed, not a bout of its own.
    std::int64_t shortBoutSamples;
    // Upright and stepping time allowed in a row.
    std::int64_t maximumInterruptionSamples;
    std::int64_t minimumLyingSamples;
    std::int64_t crossingBedSamples;
    std::size_t spanFirst = 0;
    std::size_t spanLast = 0;
};

}  // namespace kiv
