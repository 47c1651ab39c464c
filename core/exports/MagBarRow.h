#pragma once
// One sensor record's magnetometer and barometer values as stored.

#include <cstdint>

#include "core/parse/DateTime.h"

namespace kiv {

struct MagBarRow {
    DateTime time;
    std::uint32_t ledFlashes = 0;
    std::int32_t magX = 0;
    std::int32_t magY = 0;
    std::int32_t magZ = 0;
    std::int32_t barometerInteger = 0;
    // In 1/256.
    std::int32_t barometerFraction = 0;
};

}  // namespace kiv
