#pragma once
// An upright bout is a run of consecutive standing, stepping and cycling ranges.

#include <cstdint>

#include "core/analysis/KivRangeType.h"

namespace kiv {

inline bool isUprightBoutType(std::int32_t type)
{
    return type == RANGE_UPRIGHT || type == RANGE_STEPPING || type == RANGE_CYCLING;
}

}  // namespace kiv
