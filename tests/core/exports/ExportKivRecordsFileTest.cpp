#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "core/exports/ExportKivRecordsFile.h"
#include "tests/core/exports/EventScene.h"

namespace kiv {
namespace {

// One 36-byte record as the file holds it, built field by field the way a reader takes it apart.
struct Expected {
    double time;
    std::uint32_t startSample;
    std::int8_t code;
    std::uint16_t amplitude;
    float duration;
    float stepCount;
    float cumulativeSteps;
    float activityScore;
    std::uint8_t sampleValue;
    std::uint32_t absSumDiff;
};

template <typename Value>
void put(std::string& bytes, Value value)
{
    char raw[sizeof(Value)];
    std::memcpy(raw, &value, sizeof(Value));
    static_assert(std::endian::native == std::endian::little, "the expectation is built on a little-endian host");
    bytes.append(raw, sizeof(Value));
}

std::string fileOf(std::initializer_list<Expected> records)
{
    std::string bytes(36, '\0');
    for (const Expected& r : records) {
        put(bytes, r.time);
        put(bytes, r.startSample);
        put(bytes, r.code);
        put(bytes, r.amplitude);
        put(bytes, r.duration);
        put(bytes, r.stepCount);
        put(bytes, r.cumulativeSteps);
        put(bytes, r.activityScore);
        put(bytes, r.sampleValue);
        put(bytes, r.absSumDiff);
    }
    return bytes;
}

float stride(double seconds) { return static_cast<float>((120 / seconds * 2.6 / 120 + 1.4) * (seconds / 3600)); }

class KivRecordsFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        h = scene.addRecording("rec");
        scene.setDays(h, {2026, 3, 2, 0, 0, 0}, {{}});
        start = DateTime{2026, 3, 2, 0, 0, 0}.toDayNumber();
        // A still x column: every VB-equivalent sample is the same (58), so the sums are 0.
        auto& section =
            dynamic_cast<DatxDataSection_Accelerometer&>(scene.manager.getParser(h).getDataSection());
        section.settings.sampleRate = 20;
        section.settings.bitsPerAxis = 8;
        section.settings.rangeG = 2;
        section.channels.assign(3, std::vector<std::uint16_t>(2 * 40'000, 100));
    }
    std::string output() { return test::readFile(scene.output.path() / "rec.kiv"); }

    test::ExportScene scene;
    FileHandle h = 0;
    double start = 0.0;
};

TEST_F(KivRecordsFileTest, SedentaryRangeIsOneRecord)
{
    scene.add(h, 0, 599, RANGE_SEDENTARY);
    scene.run(ExportKivRecordsFile::kKey, h);
    EXPECT_EQ(output(), fileOf({{start, 0, 0, 0, 60.0f, 0, 0, static_cast<float>(60 * 1.25 / 3600), 58, 0}}));
}

// Steps of 1.2, 1.8 and 1.1 s from entries at 100, 112 and 130 with the range ending at 140,
// each carrying the amplitude of the entry that opened it.
TEST_F(KivRecordsFileTest, StepsAreOneRecordEach)
{
    test::addStrides(scene, h, 100, 140, {100, 112, 130});
    scene.run(ExportKivRecordsFile::kKey, h);
    const double day = 10.0 * 86400;
    EXPECT_EQ(output(), fileOf({{start + 100 / day, 100, 2, 100, 1.2f, 1, 1, stride(1.2), 58, 0},
                                {start + 112 / day, 112, 2, 112, 1.8f, 1, 2, stride(1.8), 58, 0},
                                {start + 130 / day, 130, 2, 130, 1.1f, 1, 3, stride(1.1), 58, 0}}));
}

// Byte 12 for every kind of range, those whose codes have a fraction included: the file is
// written whole, never cut short at the first of them. A range one hour in starts 1/24 day on.
TEST_F(KivRecordsFileTest, EveryRangeTypeHasItsCode)
{
    const std::pair<KivRangeType, std::int8_t> codes[] = {
        {RANGE_NON_WEAR, 4},        {RANGE_UPRIGHT, 1},        {RANGE_UPSIDE_DOWN, -1},
        {RANGE_PRIMARY_LYING, 31},  {RANGE_SECONDARY_LYING, 32}, {RANGE_SEATED_TRANSPORT, 5},
        {RANGE_DATA_ERROR, -1}};
    std::uint32_t first = 36'000;
    for (const auto& [type, code] : codes) {
        scene.add(h, first, first + 9, type);
        first += 10;
    }
    test::addStrides(scene, h, first, first + 9, {}, RANGE_CYCLING);
    scene.run(ExportKivRecordsFile::kKey, h);
    const std::string bytes = output();
    ASSERT_EQ(bytes.size(), 36u + 8 * 36u);
    for (std::size_t i = 0; i < std::size(codes); ++i)
        EXPECT_EQ(static_cast<std::int8_t>(bytes[36 + 36 * i + 12]), codes[i].second) << codes[i].first;
    EXPECT_EQ(static_cast<std::int8_t>(bytes[36 + 36 * 7 + 12]), 21);
    double firstTime = 0.0;
    std::memcpy(&firstTime, bytes.data() + 36, sizeof firstTime);
    EXPECT_DOUBLE_EQ(firstTime, start + 1.0 / 24);
    float uprightScore = 0.0f;
    std::memcpy(&uprightScore, bytes.data() + 36 + 36 + 27, sizeof uprightScore);
    EXPECT_FLOAT_EQ(uprightScore, static_cast<float>(1.0 * 1.4 / 3600));
}

// A stepping range without step entries is one step over the range itself, starting at its
// own first sample rather than at the start of the recording.
TEST_F(KivRecordsFileTest, StepWithoutEntriesStartsAtItsRange)
{
    test::addStrides(scene, h, 500, 519, {});
    scene.run(ExportKivRecordsFile::kKey, h);
    EXPECT_EQ(output(),
              fileOf({{start + 500 / (10.0 * 86400), 500, 2, 0, 2.0f, 1, 1, stride(2.0), 58, 0}}));
}

// The thigh tilting from one still posture to another: whatever the smoothing does on the way,
// the posture value climbs from one level to the other, so the sum over a span holding both is
// the difference of the levels (58 and 158), and a span on one level sums to 0.
TEST_F(KivRecordsFileTest, AbsSumDiffFollowsThePostureValue)
{
    auto& x = dynamic_cast<DatxDataSection_Accelerometer&>(scene.manager.getParser(h).getDataSection()).channels[0];
    std::fill(x.begin() + 600, x.end(), 60);
    scene.add(h, 0, 199, RANGE_UPRIGHT);
    scene.add(h, 200, 599, RANGE_SEDENTARY);
    scene.add(h, 600, 999, RANGE_NON_WEAR);
    scene.run(ExportKivRecordsFile::kKey, h);
    const std::string bytes = output();
    ASSERT_EQ(bytes.size(), 36u + 3 * 36u);
    const std::uint32_t expected[] = {0, 100, 0};
    for (std::size_t i = 0; i < 3; ++i) {
        std::uint32_t sum = 0;
        std::memcpy(&sum, bytes.data() + 36 + 36 * i + 32, sizeof sum);
        EXPECT_EQ(sum, expected[i]) << i;
    }
}

TEST_F(KivRecordsFileTest, RewrittenNotAppended)
{
    scene.add(h, 0, 599, RANGE_SEDENTARY);
    scene.run(ExportKivRecordsFile::kKey, h);
    scene.run(ExportKivRecordsFile::kKey, h);
    EXPECT_EQ(output().size(), 72u);
    EXPECT_EQ(scene.outputFiles().size(), 1u);
}

TEST_F(KivRecordsFileTest, NoRangesNoFile)
{
    scene.run(ExportKivRecordsFile::kKey, h);
    EXPECT_TRUE(scene.outputFiles().empty());
}

// A range reaching past the samples keeps its record, its sum taken over what there is.
TEST_F(KivRecordsFileTest, RangeBeyondTheSamplesKeepsItsRecord)
{
    auto& section = dynamic_cast<DatxDataSection_Accelerometer&>(scene.manager.getParser(h).getDataSection());
    section.channels.assign(3, std::vector<std::uint16_t>(20, 100));
    scene.add(h, 5, 99, RANGE_SEDENTARY);
    scene.run(ExportKivRecordsFile::kKey, h);
    EXPECT_EQ(output(), fileOf({{start + 5 / (10.0 * 86400), 5, 0, 0, 9.5f, 0, 0, static_cast<float>(9.5 * 1.25 / 3600),
                                 58, 0}}));
}

}  // namespace
}  // namespace kiv
