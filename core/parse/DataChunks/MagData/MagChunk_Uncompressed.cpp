/*
 * Turns interleaved magnetometer codes into compass headings in degrees. computeHeading splits the
 * codes into axis columns, smooths each, takes off the zero-field code and rotates the field
 * vector back to level with the tilt angles it is given. The stored samples stay unsmoothed; only
 * calibrate rewrites them. Headings are computed from whatever codes are stored at that moment, so
 * a calibration has to come first to have an effect on them.
 */
#include "core/parse/DataChunks/MagData/MagChunk_Uncompressed.h"

#include <algorithm>
#include <cmath>

#include "core/parse/DataChunks/CentredMovingAverage.h"

namespace kiv {

namespace {

constexpr double kPi = 3.14159265359;
// This is 45 degrees in radians, and the next constant is -135 degrees.
constexpr float kQuarterTurn = 0.7853981633975f;
constexpr float kMinusThreeQuarterTurns = -2.3561944901925003f;

float sinOf(float a) { return static_cast<float>(std::sin(static_cast<double>(a))); }
float cosOf(float a) { return static_cast<float>(std::cos(static_cast<double>(a))); }

}  // namespace

void MagChunk_Uncompressed::splitAxes(std::vector<std::uint16_t>& x, std::vector<std::uint16_t>& y,
                                      std::vector<std::uint16_t>& z) const
{
    // The count is rounded down to whole triplets, so the indices below stay inside `samples`.
    const std::size_t count = getSampleCount();
    x.resize(count);
    y.resize(count);
    z.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        x[i] = samples[3 * i];
        y[i] = samples[3 * i + 1];
        z[i] = samples[3 * i + 2];
    }
}

void MagChunk_Uncompressed::calibrate(const ChunkCalibration& calibration)
{
    // The position modulo 3 selects the axis, which holds only while the chunk starts with an X
    // code. Codes are replaced in place, so a second call would correct them again.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = calibration.apply(samples[i], static_cast<int>(i % 3));
}

void MagChunk_Uncompressed::computeHeading(const std::vector<float>& elevationX, const std::vector<float>& rotationX,
                                           const std::vector<float>& elevationZ, const std::vector<float>& rotationZ,
                                           const std::vector<float>& rotationY, std::uint32_t window)
{
    std::vector<std::uint16_t> columns[3];
    splitAxes(columns[0], columns[1], columns[2]);
    std::vector<std::uint16_t> smoothed;
    for (auto& column : columns) {
        // The average takes a half width: a window of 30 gives 15, a mean over 31 samples.
        // Swapping afterwards hands the old column's storage to the next pass as its output
        // buffer.
        centredMovingAverage(window / 2, column, smoothed);
        column.swap(smoothed);
    }
    headings.resize(getSampleCount(), 0.0f);
    // The shortest angle vector limits the loop. Headings past that point keep their earlier
    // value, or 0 if they are new.
    const std::size_t count = std::min({std::size_t{getSampleCount()}, elevationX.size(), rotationX.size(),
                                        elevationZ.size(), rotationZ.size(), rotationY.size()});
    for (std::size_t i = 0; i < count; ++i) {
        const auto x = static_cast<float>(columns[0][i] - kCentreCode);
        const auto y = static_cast<float>(columns[1][i] - kCentreCode);
        const auto z = static_cast<float>(columns[2][i] - kCentreCode);
        // Upside down the tilt angles come out mirrored.
        const float s = rotationY[i] >= kMinusThreeQuarterTurns && rotationY[i] <= kQuarterTurn ? 1.0f : -1.0f;
        float hx = 0.0f;
        float hy = 0.0f;
        // Both limits belong to this branch; a NaN elevation fails the comparison and goes to the
        // other one. For a level sample with all angles 0, hx = x and hy = y: codes (612, 512)
        // give 0 degrees and (512, 612) give 90.
        if (elevationX[i] >= -kQuarterTurn && elevationX[i] <= kQuarterTurn) {
            const float theta = s * elevationX[i];
            const float phi = s * rotationX[i];
            hx = cosOf(theta) * x + sinOf(theta) * z;
            hy = cosOf(phi) * y + sinOf(phi) * (sinOf(theta) * x - cosOf(theta) * z);
        } else {
            // The x axis is near vertical: tilt about the z axis instead.
            const float theta = s * elevationZ[i];
            const float phi = s * rotationZ[i];
            hx = cosOf(theta) * z - sinOf(theta) * x;
            hy = cosOf(phi) * y + sinOf(phi) * (sinOf(theta) * z + cosOf(theta) * x);
        }
        // atan2 keeps the quadrant, so headings run from about -180 to 180 and are not shifted to
        // 0 to 360. A field of zero on both axes gives 0.
        const auto angle = static_cast<float>(std::atan2(hy, hx));
        headings[i] = static_cast<float>(angle / kPi * 180.0);
    }
}

}  // namespace kiv
