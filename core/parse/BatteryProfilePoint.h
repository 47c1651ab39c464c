/*
 * Pairs one battery reading, zero until set, with its time.
 */
#pragma once

#include "core/parse/DateTime.h"

#include <cstdint>

namespace kiv {

struct BatteryProfilePoint {
    DateTime time;
    std::uint16_t batteryValue = 0;
};

}  // namespace kiv
