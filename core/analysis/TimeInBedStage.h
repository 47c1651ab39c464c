#pragma once
// Working record of one time-in-bed detection: the limits in main-list samples and what the
// examination of the current day has found so far.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace kiv {

struct TimeInBedStage {
    // (length in samples, list position), longest first.
    using Candidates = std::vector<std::pair<std::int64_t, std::size_t>>;

    // Limits at `frequency` list samples a second.
    explicit TimeInBedStage(std::int32_t frequency = 10)
        : minimumBedBoutSamples(std::int64_t{frequency} * 3600),
          lateNonWearSamples(std::int64_t{frequency} * 10800),
          earlyWindowSamples(std::int64_t{frequency} * 21600),
          lateWindowSamples(std::int64_t{frequency} * 43200),
          maximumBedSamples(std::int64_t{frequency} * 57600)
    {
    }

    std::int64_t minimumBedBoutSamples;
    std::int64_t lateNonWearSamples;
    std::int64_t earlyWindowSamples;
    std::int64_t lateWindowSamples;
    std::int64_t maximumBedSamples;
    double firstDayMissingSeconds = 0.0;

    std::size_t dayIndex = 0;
    std::size_t lastDayIndex = 0;
    std::size_t spanFirst = 0;
    std::size_t spanLast = 0;
    bool lyingEarly = false;
    bool lyingLate = false;
    Candidates earlyCandidates;
    Candidates lateCandidates;
    Candidates nonWearCandidates;
    std::uint32_t firstNonWearEnd = 0;
    bool noBed = false;
    bool mainChosen = false;
    std::size_t mainPosition = 0;
};

}  // namespace kiv
