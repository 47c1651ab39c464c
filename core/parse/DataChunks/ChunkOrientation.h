#pragma once
// Pitch and roll of a reference sample and their segments on a 12-position clock face.

#include <cstdint>
#include <utility>

#include "core/parse/AccelSample.h"

namespace kiv {

struct ChunkOrientation {
    std::uint32_t rollHemisphereFront = 0;
    std::uint16_t pitchSegment = 0;
    std::uint16_t rollSegment = 0;
    std::uint16_t rollBin = 0;
    double pitch = 0.0;
    double roll = 0.0;
};

// (pitch, roll) in radians of a raw sample at the given range in g and full scale in codes.
std::pair<double, double> calculatePitchRoll(double rangeG, double fullScale, const AccelSample& sample);

// Fills the segment fields from `pitch` and `roll`.
void orientationToClockBin(ChunkOrientation& orientation);

}  // namespace kiv
