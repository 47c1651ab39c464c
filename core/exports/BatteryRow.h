#pragma once
// One sensor record's battery reading.

#include <cstdint>

#include "core/parse/DateTime.h"

namespace kiv {

struct BatteryRow {
    DateTime time;
    std::uint32_t ledFlashes = 0;
    std::int32_t batteryValue = 0;
    float volts = 0.0f;
};

}  // namespace kiv
