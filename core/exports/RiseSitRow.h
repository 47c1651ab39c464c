#pragma once
// One line of the rise and sit file.

#include <cstdint>
#include <vector>

#include "core/parse/DateTime.h"

namespace kiv {

struct RiseSitRow {
    DateTime time;
    // 0 rise, 1 sit.
    std::int32_t transitionKind = 0;
    float transitionSeconds = 0.0f;
    // The samples around the transition, the transition's own in the middle.
    std::vector<std::int32_t> windowValues;
};

}  // namespace kiv
