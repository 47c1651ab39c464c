#include <gtest/gtest.h>

#include "core/parse/DatxDataSection_Accelerometer.h"
#include "tests/support/ScriptedRecording.h"
#include "tests/support/TempFolder.h"

namespace kiv {
namespace {

using emulator::LoggerFamily;
using emulator::Posture;
using test::kHour;
using test::kMinute;

struct KitCase {
    const char* name;
    LoggerFamily family;
    std::uint8_t rate;
    std::uint8_t bits;
};

void PrintTo(const KitCase& c, std::ostream* out) { *out << c.name; }

class ScriptedRecordingKit : public testing::TestWithParam<KitCase> {};

// The kit's file must read back as exactly the samples the script made, still stretches as
// compressed chunks and damaged sectors flagged, or no test built on it means anything.
TEST_P(ScriptedRecordingKit, ParsesBackToTheScriptedSamples)
{
    const KitCase& c = GetParam();
    test::TempFolder folder;
    test::ScriptedRecording recording(c.family);
    recording.rate(c.rate).bits(c.bits).startingAt(DateTime(2026, 3, 2, 23, 0, 0));
    recording.sitting(20 * kMinute).walking(5 * kMinute).lying(Posture::LyingLeft, 20 * kMinute).cycling(kMinute);
    // Damage where every sample differs: a blanked sector of runs would lose the time its runs
    // held, as it does from a logger.
    recording.damaged(45 * kMinute + 20, 10);
    const auto parser = recording.parse(folder.str() + "/", "kit");
    ASSERT_EQ(parser->getStatus(), 2);

    const emulator::GeneratedSignal signal = recording.signal();
    const auto& section = static_cast<const DatxDataSection_Accelerometer&>(parser->getDataSection());
    EXPECT_EQ(parser->getHeader().sampleRate, signal.format().rateHz);
    EXPECT_EQ(parser->getHeader().startDateTime, DateTime(2026, 3, 2, 23, 0, 0));
    // A damaged sector is blanked to one sample per slot, so the repetitions it held are lost.
    const std::uint32_t rate = signal.format().rateHz;
    const std::uint32_t damageStart = (45 * 60 + 20) * rate;
    EXPECT_LE(section.chunkList.totalSamples, signal.sampleCount());
    EXPECT_GE(section.chunkList.totalSamples, signal.sampleCount() - 10 * rate);
    ASSERT_GE(section.channels.at(0).size(), section.chunkList.totalSamples);
    std::uint32_t mismatches = 0;
    std::uint32_t damaged = 0;
    for (std::uint32_t i = 0; i < section.chunkList.totalSamples; ++i) {
        const emulator::Triplet t = signal.accel(i);
        const bool equal =
            section.channels[0][i] == t.x && section.channels[1][i] == t.y && section.channels[2][i] == t.z;
        if (i + 300 < damageStart)
            mismatches += equal ? 0 : 1;
        else if (i < damageStart + 10 * rate + 300)
            damaged += equal ? 0 : 1;
    }
    EXPECT_EQ(mismatches, 0u);
    EXPECT_GT(damaged, 0u);

    std::uint32_t longestCompressed = 0;
    bool invalidChunk = false;
    for (const auto& chunk : section.chunkList.chunks) {
        if (chunk->isCompressed())
            longestCompressed = std::max(longestCompressed, chunk->getSampleCount());
        invalidChunk = invalidChunk || chunk->containsInvalidData;
    }
    EXPECT_GE(longestCompressed, 19 * 60 * rate);
    EXPECT_TRUE(invalidChunk);
}

INSTANTIATE_TEST_SUITE_P(Loggers, ScriptedRecordingKit,
                         testing::Values(KitCase{"Micro8bit20Hz", LoggerFamily::Micro, 20, 8},
                                         KitCase{"MK4_10bit10Hz", LoggerFamily::MK4, 10, 10},
                                         KitCase{"MK4_8bit40Hz", LoggerFamily::MK4, 40, 8},
                                         KitCase{"MK4Plus10bit20Hz", LoggerFamily::MK4Plus, 20, 10}),
                         [](const testing::TestParamInfo<KitCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kiv
