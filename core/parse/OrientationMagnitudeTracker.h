#pragma once
// Raw accelerometer triplets to g, vector magnitude and five tilt angles, with
// magnitude-weighted means of the angles over a ring of recent samples.
// A small value object: each user keeps its own instance.

#include <array>
#include <cstdint>
#include <vector>

namespace kiv {

class OrientationMagnitudeTracker {
public:
    OrientationMagnitudeTracker();
    virtual ~OrientationMagnitudeTracker() = default;

    // Back to a window of one entry; `position` and the outputs keep their values.
    void reset();
    void addSample(const std::array<std::uint16_t, 3>& raw);

    double range = 2.0;
    double fullScale = 256.0;
    std::uint32_t windowLength = 1;
    std::uint32_t position = 0;

    std::vector<float> elevationX;
    std::vector<float> rotationX;
    std::vector<float> elevationZ;
    std::vector<float> rotationZ;
    std::vector<float> rotationY;
    std::vector<float> magnitudes;

    float meanElevationX = 0.0f;
    float meanRotationX = 0.0f;
    float meanElevationZ = 0.0f;
    float meanRotationZ = 0.0f;
    float meanRotationY = 0.0f;
    float magnitude = 0.0f;

private:
    float toG(std::uint16_t raw) const;
    float weightedMean(const std::vector<float>& series, const std::vector<int>& weights,
                       int weightSum) const;
    std::vector<int> weights_;
};

}  // namespace kiv
