#include "core/parse/OrientationMagnitudeTracker.h"

#include <cmath>

namespace kiv {

namespace {

// Below this magnitude a sample carries no usable direction and gets no weight.
constexpr double kNoSignalG = 0.01;
// Samples within this distance of 1 g are taken as still and weigh more.
constexpr float kStillBandG = 0.15f;
constexpr int kStillWeight = 3;
constexpr int kMovingWeight = 1;
// Keeps the roll angles defined when the two main axes are both near zero.
constexpr float kCrossAxisShare = 0.001f;

float rootOf(float v) { return static_cast<float>(std::sqrt(static_cast<double>(v))); }

float angleOf(float y, float x)
{
    return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}

}  // namespace

OrientationMagnitudeTracker::OrientationMagnitudeTracker() { reset(); }

void OrientationMagnitudeTracker::reset()
{
    windowLength = 1;
    for (auto* series : {&elevationX, &rotationX, &elevationZ, &rotationZ, &rotationY, &magnitudes})
        series->assign(windowLength, 0.0f);
    weights_.assign(windowLength, 0);
}

float OrientationMagnitudeTracker::toG(std::uint16_t raw) const
{
    return static_cast<float>(raw / fullScale * (2.0 * range) - range);
}

float OrientationMagnitudeTracker::weightedMean(const std::vector<float>& series,
                                                const std::vector<int>& weights, int weightSum) const
{
    float sum = 0.0f;
    for (std::uint32_t i = 0; i < windowLength; ++i)
        sum += static_cast<float>(weights[i]) * series[i];
    return sum / static_cast<float>(weightSum);
}

void OrientationMagnitudeTracker::addSample(const std::array<std::uint16_t, 3>& raw)
{
    // A position left over from a larger window must not index past the series.
    if (position >= windowLength)
        position = 0;
    const float x = toG(raw[0]);
    const float y = toG(raw[1]);
    const float z = toG(raw[2]);
    const float xx = x * x;
    const float yy = y * y;
    const float zz = z * z;

    elevationX[position] = angleOf(-x, rootOf(yy + zz));
    rotationX[position] = angleOf(y, std::copysign(rootOf(zz + kCrossAxisShare * xx), z));
    elevationZ[position] = angleOf(-z, rootOf(xx + yy));
    rotationZ[position] = angleOf(y, std::copysign(rootOf(xx + kCrossAxisShare * zz), -x));
    rotationY[position] = angleOf(-z, std::copysign(rootOf(xx + kCrossAxisShare * yy), -x));
    magnitudes[position] = rootOf(xx + yy + zz);

    int weightSum = 0;
    for (std::uint32_t i = 0; i < windowLength; ++i) {
        const float m = magnitudes[i];
        int w = 0;
        if (static_cast<double>(m) >= kNoSignalG)
            w = std::fabs(1.0f - m) < kStillBandG ? kStillWeight : kMovingWeight;
        weights_[i] = w;
        weightSum += w;
    }
    meanElevationX = weightedMean(elevationX, weights_, weightSum);
    meanRotationX = weightedMean(rotationX, weights_, weightSum);
    meanElevationZ = weightedMean(elevationZ, weights_, weightSum);
    meanRotationZ = weightedMean(rotationZ, weights_, weightSum);
    meanRotationY = weightedMean(rotationY, weights_, weightSum);
    magnitude = magnitudes[position];

    position = position + 1 == windowLength ? 0 : position + 1;
}

}  // namespace kiv
