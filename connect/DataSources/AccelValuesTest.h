#pragma once
// Judges from the connection's "l" readings whether a logger's accelerometer works: at rest
// it reports about 1 g with axes that differ; a stuck sensor repeats one value on every
// axis, a broken one reports far more than 1 g.

#include <array>
#include <cstdint>

namespace kiv {

class AttachedDevice;

class AccelValuesTest {
public:
    // Fewer readings give no verdict.
    static constexpr std::size_t kMinReadings = 3;
    // Magnitudes above this (in g) are implausible for a logger lying still.
    static constexpr float kHighMagnitude = 1.5f;
    static constexpr std::size_t kLoggedReadings = 3;

    // Sets the device's accelAxesSameValue or invalidAccelValues (never clears them) and
    // stores the first reading as its current acceleration.
    static void checkForInvalidAccelerations(AttachedDevice& device);

    // Magnitude in g of one raw reading for the recording's resolution and range code.
    static float magnitude(const std::array<std::uint16_t, 3>& raw, int bitResolution, int rangeCode);
};

}  // namespace kiv
