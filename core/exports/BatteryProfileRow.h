#pragma once
// The battery of one recording at one four-hourly mark.

#include <cstdint>
#include <string>

#include "core/parse/DateTime.h"

namespace kiv {

struct BatteryProfileRow {
    std::string serial;
    DateTime time;
    std::int32_t batteryValue = 0;
    float volts = 0.0f;
};

}  // namespace kiv
