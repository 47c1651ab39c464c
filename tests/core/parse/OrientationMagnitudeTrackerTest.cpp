/*
 * Checks how a tracker turns raw three-axis codes into a magnitude in g and mean posture angles.
 * Each test feeds addSample and reads the public results straight afterwards; since the window
 * holds one sample, the means reflect the latest one alone. Range and fullScale must be set before
 * a sample is added, as they govern its conversion.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/parse/OrientationMagnitudeTracker.h"

namespace kiv {
namespace {

constexpr float kHalfPi = 1.5707963f;

// At 0 g on each axis there is no direction to average, so the means become NaN while the
// magnitude is a plain 0. Callers have to test for NaN before using an angle.
TEST(OrientationMagnitudeTracker, ZeroGSampleHasNoWeightAndUndefinedMeans)
{
    OrientationMagnitudeTracker t;
    t.addSample({128, 128, 128});
    EXPECT_FLOAT_EQ(t.magnitude, 0.0f);
    EXPECT_TRUE(std::isnan(t.meanElevationX));
    EXPECT_TRUE(std::isnan(t.meanRotationX));
    EXPECT_TRUE(std::isnan(t.meanElevationZ));
    EXPECT_TRUE(std::isnan(t.meanRotationZ));
    EXPECT_TRUE(std::isnan(t.meanRotationY));
}

// Code 192 is 64 above the zero code 128, which is +1 g. The elevation has the opposite sign to
// the axis, hence minus half pi.
TEST(OrientationMagnitudeTracker, LyingFlatGivesOneGDownTheZAxis)
{
    OrientationMagnitudeTracker t;
    t.addSample({128, 128, 192});
    EXPECT_FLOAT_EQ(t.magnitude, 1.0f);
    EXPECT_NEAR(t.meanElevationZ, -kHalfPi, 1e-6);
    EXPECT_FLOAT_EQ(t.meanElevationX, 0.0f);
    EXPECT_FLOAT_EQ(t.meanRotationX, 0.0f);
}

TEST(OrientationMagnitudeTracker, ConvertsTenBitCodesAtTheirRange)
{
    struct Case {
        std::uint16_t x;
        double range;
        float magnitude;
    };
    // The conversion is code * 2 * range / fullScale - range: 768 at range 4 gives 768 * 8 / 1024
    // - 4 = 2 g. The other axes sit at 512, which is 0 g.
    for (const Case& c : {Case{512, 2.0, 0.0f}, Case{1023, 8.0, 8.0f * 1023 / 512 - 8}, Case{768, 4.0, 2.0f}}) {
        OrientationMagnitudeTracker t;
        t.range = c.range;
        t.fullScale = 1024;
        t.addSample({c.x, 512, 512});
        EXPECT_NEAR(t.magnitude, c.magnitude, 1e-5) << c.x;
    }
}

TEST(OrientationMagnitudeTracker, WeakSignalsHaveNoDirectionButOthersDo)
{
    // 8-bit at 2 g: one code is 1/64 g, so 1 code = 0.0156 g (weighted), 0 codes none.
    for (const auto& [z, defined] : {std::pair{128, false}, std::pair{129, true}, std::pair{180, true}}) {
        OrientationMagnitudeTracker t;
        t.addSample({128, 128, static_cast<std::uint16_t>(z)});
        EXPECT_EQ(!std::isnan(t.meanElevationZ), defined) << z;
    }
}

TEST(OrientationMagnitudeTracker, ResetKeepsPositionAndWindowStaysOne)
{
    OrientationMagnitudeTracker t;
    t.addSample({128, 128, 192});
    EXPECT_EQ(t.position, 0u);
    t.position = 0;
    t.reset();
    EXPECT_EQ(t.windowLength, 1u);
    EXPECT_EQ(t.elevationX.size(), 1u);
    t.addSample({128, 192, 128});
    EXPECT_EQ(t.position, 0u);
    // The earlier z sample must have left the window, as its rotation of 0 would pull the mean
    // below half pi.
    EXPECT_NEAR(t.meanRotationX, kHalfPi, 1e-3);
}

}  // namespace
}  // namespace kiv
