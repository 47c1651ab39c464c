#pragma once
// The validation result of one recording day. MORA fills everything but the histogram
// members, NESS only those; the other validations fill the date, samples and valid flag.

#include <cstdint>
#include <map>

#include "core/parse/DateTime.h"
#include "core/validate/DiceFaceTable.h"

namespace kiv {

struct DayDataCharacteristics {
    using OrientationHistogram =
        std::map<std::int32_t, std::map<std::int32_t, std::map<std::int32_t, std::uint32_t>>>;

    DateTime date;
    std::uint32_t firstSample = 0;
    std::uint32_t lastSample = 0;
    std::uint32_t sampleFrequency = 10;
    bool valid = false;
    bool invertedWearCorrected = false;
    std::int32_t dominantSteppingFace = FACE_UPSIDE_DOWN;
    std::int32_t dominantSittingFace = FACE_UPSIDE_DOWN;
    // Share of the dominant face among the epochs next to stepping.
    double alignment = 1.0;
    // Seconds in still runs longer than one hour, over all faces.
    double totalStillTime = 0.0;
    double dataErrorTime = 0.0;
    DiceFaceTable<double> timePerFace;
    DiceFaceTable<double> longStillTimePerFace;
    DiceFaceTable<std::uint32_t> steppingEpochsPerFace;
    DiceFaceTable<std::uint32_t> adjacentToSteppingEpochsPerFace;
    DiceFaceTable<std::uint32_t> absSumDiffPerFace;
    DiceFaceTable<std::uint32_t> steppingAbsSumDiffPerFace;
    std::uint16_t averageSteppingX = 0;
    std::uint16_t averageSteppingY = 0;
    std::uint16_t averageSteppingZ = 0;
    OrientationHistogram steppingOrientationHistogram;
    std::int32_t histogramMidpoint = 128;
    std::int32_t histogramCountsPerG = 64;
    std::uint32_t modalCount = 0;
    std::int32_t modalX = 0;
    std::int32_t modalY = 0;
    std::int32_t modalZ = 0;
};

}  // namespace kiv
