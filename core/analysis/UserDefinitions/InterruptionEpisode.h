#pragma once
// One step of the time-in-bed walk away from a bed: the activity before and after the next
// sedentary bout, and that bout. Durations in seconds.

#include <cstdint>

namespace kiv {

struct InterruptionEpisode {
    bool activityBefore = false;
    float activityBeforeSeconds = 0.0f;
    std::int32_t activityBeforeSteps = 0;
    std::uint32_t walkStart = 0;
    bool activityAfter = false;
    float activityAfterSeconds = 0.0f;
    std::int32_t activityAfterSteps = 0;
    std::uint32_t nextSample = 0;
    bool boutFound = false;
    float boutSeconds = 0.0f;
    bool boutLying = false;
    std::uint32_t boutFirst = 0;
};

}  // namespace kiv
