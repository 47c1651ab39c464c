#pragma once
// One counted day's validation characteristics; the per-face values are held by dice face and
// written in the posture order of the daily validation file.

#include <cstdint>

#include "core/parse/DateTime.h"
#include "core/validate/DiceFaceTable.h"

namespace kiv {

struct DailyValidationRow {
    DateTime date;
    std::uint32_t duration = 0;
    bool valid = false;
    bool inverted = false;
    std::uint32_t dominantSteppingFace = FACE_UPSIDE_DOWN;
    std::uint32_t dominantSittingFace = FACE_UPSIDE_DOWN;
    double alignment = 1.0;
    double totalStillTime = 0.0;
    double dataErrors = 0.0;
    DiceFaceTable<double> time;
    DiceFaceTable<double> longStillTime;
    DiceFaceTable<std::uint32_t> steppingEpochs;
    DiceFaceTable<std::uint32_t> adjacentEpochs;
    DiceFaceTable<std::uint32_t> absSumDiff;
    DiceFaceTable<std::uint32_t> steppingAbsSumDiff;
    std::uint16_t averageSteppingX = 0;
    std::uint16_t averageSteppingY = 0;
    std::uint16_t averageSteppingZ = 0;
};

}  // namespace kiv
