#pragma once
// Time in bed of one recording day: the bed the analysis detected, the time in bed the user
// defined (or the analysis adopted), and the detection's diagnostic flags. Sample numbers count
// at `sampleFrequency` per second.

#include <cstdint>
#include <vector>

#include "core/analysis/UserDefinitions/InterruptionEpisode.h"
#include "core/parse/DateTime.h"

namespace kiv {

struct TibDay {
    DateTime date;
    bool partialDay = false;
    bool lateStart = false;
    bool singleRangeDay = false;
    bool bedTooLong = false;
    bool nonWearInDay = false;
    bool invalidSectorsInDay = false;
    bool startsWithNonWear = false;
    bool nonWearDominates = false;
    bool mainBoutLying = false;
    bool sideSitting = false;
    bool unsuitableWear = false;
    bool noBackwardWalk = false;
    bool noForwardWalk = false;
    bool bedFound = false;
    std::uint32_t bedFirst = 0;
    std::uint32_t bedLast = 0;
    bool userDefined = false;
    std::uint32_t userFirst = 0;
    std::uint32_t userLast = 0;
    std::int32_t sampleFrequency = 10;
    bool agreement = false;
    bool userAccepted = false;
    std::vector<InterruptionEpisode> backwardEpisodes;
    std::vector<InterruptionEpisode> forwardEpisodes;
};

}  // namespace kiv
