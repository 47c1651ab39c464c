#include "core/parse/DataChunks/ChunkOrientation.h"

#include <algorithm>
#include <cmath>

namespace kiv {

namespace {

constexpr double kPi = 3.14159265359;
constexpr double kBinWidth = kPi / 12;  // 15 degrees
// Upper limits just below PI and 2 PI so that a bin index never reaches 13 or 25.
constexpr double kMaxPitchAngle = 3.14158265359;
constexpr double kMaxRollAngle = 6.28317530718;
constexpr double kCrossAxisShare = 0.001;
// Pitch segments in which the x axis is within 30 degrees of vertical: roll means nothing there.
constexpr std::uint16_t kLastLowPitchSegment = 2;
constexpr std::uint16_t kFirstHighPitchSegment = 11;

std::uint16_t binOf(double angle, double maxAngle)
{
    if (std::isnan(angle))
        angle = 0.0;
    angle = std::clamp(angle, 0.0, maxAngle);
    return static_cast<std::uint16_t>(std::floor(angle / kBinWidth) + 1);
}

}  // namespace

std::pair<double, double> calculatePitchRoll(double rangeG, double fullScale, const AccelSample& sample)
{
    const auto toG = [&](std::uint16_t code) { return code / fullScale * 2 * rangeG - rangeG; };
    const double gx = toG(sample[0]);
    const double gy = toG(sample[1]);
    const double gz = toG(sample[2]);
    const double pitch = std::atan2(-gx, std::sqrt(gy * gy + gz * gz));
    const double roll = std::atan2(gy, std::copysign(std::sqrt(gz * gz + kCrossAxisShare * gx * gx), gz));
    return {pitch, roll};
}

void orientationToClockBin(ChunkOrientation& o)
{
    o.pitchSegment = binOf(kPi - (o.pitch + kPi / 2), kMaxPitchAngle);
    o.rollBin = binOf(o.roll + kPi, kMaxRollAngle);
    if (o.pitchSegment <= kLastLowPitchSegment || o.pitchSegment >= kFirstHighPitchSegment) {
        o.rollHemisphereFront = 0;
        o.rollSegment = 0;
    } else if (o.rollBin >= 7 && o.rollBin <= 18) {
        o.rollHemisphereFront = 0;
        o.rollSegment = static_cast<std::uint16_t>(o.rollBin - 6);
    } else if (o.rollBin <= 6) {
        // Folded about -90 degrees onto the front half of the clock face.
        o.rollHemisphereFront = 1;
        o.rollSegment = static_cast<std::uint16_t>(7 - o.rollBin);
    } else {
        o.rollHemisphereFront = 1;
        o.rollSegment = static_cast<std::uint16_t>(31 - o.rollBin);
    }
}

}  // namespace kiv
