#pragma once
// One sensor record's temperature, as stored and in degrees.

#include <cstdint>

#include "core/parse/DateTime.h"

namespace kiv {

struct TemperatureRow {
    DateTime time;
    std::uint32_t ledFlashes = 0;
    std::int16_t raw = 0;
    float degrees = 0.0f;
};

}  // namespace kiv
