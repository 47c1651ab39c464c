#pragma once
// Kind of a typed time range. Unscoped with a fixed width on purpose: ranges are re-typed in
// place and lists compare and store the raw number, including values no class is registered for.

#include <cstdint>

namespace kiv {

enum KivRangeType : std::int32_t {
    RANGE_OUT_OF_BED = 0,  // beside a bed bout, examined by the time-in-bed walk and left out
    RANGE_DATA_ERROR = 1,
    RANGE_RESERVED_2 = 2,  // nothing creates it
    RANGE_NON_WEAR = 3,
    RANGE_STUCK = 6,  // sensor output unchanged for hours
    RANGE_STILLNESS = 7,
    RANGE_DYNAMIC_DATA = 8,
    RANGE_POSTURE_SEGMENT = 9,
    RANGE_POSTURE_SEGMENT_TRANSITION = 10,
    RANGE_SEDENTARY = 100,
    RANGE_PRIMARY_LYING = 101,
    RANGE_LYING_LEFT = 102,
    RANGE_LYING_RIGHT = 103,
    RANGE_LYING_BACK = 104,
    RANGE_LYING_FRONT = 105,
    RANGE_SECONDARY_LYING = 106,
    RANGE_UPSIDE_DOWN = 150,
    RANGE_UPRIGHT = 200,
    RANGE_UPRIGHT_BOUT = 201,
    RANGE_STEPPING = 202,
    RANGE_CYCLING = 300,
    RANGE_SEDENTARY_TO_UPRIGHT = 400,  // zero length
    RANGE_UPRIGHT_TO_SEDENTARY = 401,  // zero length
    RANGE_HAPTIC = 402,
    RANGE_ENGAGEMENT = 403,
    RANGE_SEATED_TRANSPORT = 500,
    RANGE_TIME_IN_BED = 600,
};

}  // namespace kiv
