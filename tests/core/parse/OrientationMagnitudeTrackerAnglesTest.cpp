#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "core/parse/OrientationMagnitudeTracker.h"

namespace kiv {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kHalfPi = kPi / 2;

// 8-bit codes at +/-2 g: 128 is 0 g, 64 codes per g. An axis at exactly 0 g is +0.0, so
// its negation is -0.0 and the sign-sensitive angles land on -pi.
TEST(OrientationMagnitudeTrackerAngles, FiveAnglesAndMagnitudeOfPostures)
{
    struct Case {
        const char* posture;
        std::array<std::uint16_t, 3> raw;
        float elevationX, rotationX, elevationZ, rotationZ, rotationY, magnitude;
    };
    const Case cases[] = {
        {"+z", {128, 128, 192}, 0, 0, -kHalfPi, kPi, -kHalfPi, 1},
        {"-z", {128, 128, 64}, 0, kPi, kHalfPi, kPi, kHalfPi, 1},
        {"+x", {192, 128, 128}, -kHalfPi, 0, 0, kPi, -kPi, 1},
        {"-x", {64, 128, 128}, kHalfPi, 0, 0, 0, 0, 1},
        {"+y", {128, 192, 128}, 0, kHalfPi, 0, kHalfPi, -kPi, 1},
        {"x and y", {176, 192, 128}, std::atan2(-0.75f, 1.0f), std::atan2(1.0f, std::sqrt(0.001f * 0.5625f)), 0,
         std::atan2(1.0f, -0.75f), -kPi, 1.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.posture);
        OrientationMagnitudeTracker t;
        t.reset();
        t.addSample(c.raw);
        EXPECT_NEAR(t.magnitude, c.magnitude, 1e-6);
        EXPECT_NEAR(t.meanElevationX, c.elevationX, 1e-5);
        EXPECT_NEAR(t.meanRotationX, c.rotationX, 1e-5);
        EXPECT_NEAR(t.meanElevationZ, c.elevationZ, 1e-5);
        EXPECT_NEAR(t.meanRotationZ, c.rotationZ, 1e-5);
        EXPECT_NEAR(t.meanRotationY, c.rotationY, 1e-5);
        EXPECT_EQ(t.position, 0u);
    }
}

TEST(OrientationMagnitudeTrackerAngles, MeansFollowEachSampleInAWindowOfOne)
{
    OrientationMagnitudeTracker t;
    t.addSample({128, 128, 192});
    t.addSample({64, 128, 128});
    EXPECT_NEAR(t.meanElevationX, kHalfPi, 1e-6);
    EXPECT_NEAR(t.meanElevationZ, 0, 1e-6);
    // Far from 1 g still weighs in (weight 1 rather than 3) when alone in the window.
    t.addSample({128, 128, 255});
    EXPECT_NEAR(t.magnitude, 127.0f / 64, 1e-6);
    EXPECT_NEAR(t.meanElevationZ, -kHalfPi, 1e-6);
}

}  // namespace
}  // namespace kiv
