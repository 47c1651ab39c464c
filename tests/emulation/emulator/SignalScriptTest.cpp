// A day-like script is drawn from its seed alone: the same stretches, with the same movement,
// in every build. The values are pinned as the seed draws them, since a build that took its
// draws in another order would still give a plausible script, only another one.
#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>

#include "emulation/emulator/SignalScript.h"

namespace kiv::emulator {
namespace {

TEST(SignalScript, ADayLikeScriptIsTheSameInEveryBuild)
{
    using Kind = SignalSegment::Kind;
    const SignalSegment expected[] = {
        {Kind::Still, 434, Posture::Sitting, 0, 0, 0},
        {Kind::Move, 234, Posture::LyingSide, 0x1.a724a1420aa0ap-2, 0x1.02d78c130699ep+1, 0x1.4421d0c1b4491p-4},
        {Kind::Still, 263, Posture::Standing, 0, 0, 0},
        {Kind::Still, 1719, Posture::Standing, 0, 0, 0},
        {Kind::Still, 840, Posture::Sitting, 0, 0, 0},
        {Kind::Still, 110, Posture::Standing, 0, 0, 0},
    };
    const SignalScript script = SignalScript::dayLike(5, 3600);
    ASSERT_EQ(script.segments().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const SignalSegment& got = script.segments()[i];
        EXPECT_EQ(got.kind, expected[i].kind);
        EXPECT_EQ(got.seconds, expected[i].seconds);
        EXPECT_EQ(got.posture, expected[i].posture);
        EXPECT_EQ(got.amplitudeG, expected[i].amplitudeG);
        EXPECT_EQ(got.frequencyHz, expected[i].frequencyHz);
        EXPECT_EQ(got.noiseG, expected[i].noiseG);
    }
}

}  // namespace
}  // namespace kiv::emulator
