#pragma once
// One line of the rise and sit file.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/parse/DateTime.h"

namespace kiv {

struct RiseSitRow {
    DateTime time;
    // 0 rise, 1 sit.
    std::int32_t transitionKind = 0;
    float transitionSeconds = 0.0f;
    // The whole window around the transition, the transition's own sample in the middle; a
    // sample the recording does not have (before its start, after its end) is empty.
    std::vector<std::optional<std::int32_t>> windowValues;
};

}  // namespace kiv
