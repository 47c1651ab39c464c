#pragma once
// One recording's line of the capacity file: who it is and the rise and sit figures.

#include <cstdint>
#include <string>

#include "core/exports/RecordingIdentity.h"

namespace kiv {

struct CapacityRow {
    RecordingIdentity identity;
    std::uint32_t riseCount = 0;
    float riseLowerQuartile = 0.0f;
    float riseMedian = 0.0f;
    float riseUpperQuartile = 0.0f;
    std::uint32_t sitCount = 0;
    float sitLowerQuartile = 0.0f;
    float sitMedian = 0.0f;
    float sitUpperQuartile = 0.0f;
};

}  // namespace kiv
