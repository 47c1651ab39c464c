#include <gtest/gtest.h>

#include <functional>

#include "base/Log.h"
#include "tests/core/validate/MoraRecordings.h"

namespace kiv {
namespace {

using emulator::Posture;
using test::fromMidnight;
using test::kHour;
using test::kMinute;

constexpr std::uint32_t kRate = 20;
constexpr std::uint32_t kEpoch = 15 * kRate;

// Mirrored samples read full scale - value on x and y; z is never touched.
std::uint32_t mirroredSamples(const test::MoraRun& run, const emulator::GeneratedSignal& signal, std::uint32_t first,
                              std::uint32_t last, bool& untouchedZ)
{
    const auto& columns = const_cast<test::MoraRun&>(run).section().channels;
    std::uint32_t mirrored = 0;
    for (std::uint32_t i = first; i <= last; ++i) {
        const emulator::Triplet t = signal.accel(i);
        if (columns[0][i] == 1023 - t.x && columns[1][i] == 1023 - t.y)
            ++mirrored;
        untouchedZ = untouchedZ && columns[2][i] == t.z;
    }
    return mirrored;
}

TEST(MoraCorrections, AWholeDayWornUpsideDownIsMirroredOnce)
{
    const auto recording = test::upsideDownDay();
    for (const bool correction : {false, true}) {
        auto run = test::runMora(recording, 24, correction);
        const auto signal = recording.signal();
        bool untouchedZ = true;
        const std::uint32_t last = run->day(0).lastSample;
        EXPECT_EQ(mirroredSamples(*run, signal, 0, last, untouchedZ), correction ? last + 1 : 0u);
        EXPECT_TRUE(untouchedZ);
        EXPECT_EQ(run->day(0).invertedWearCorrected, correction);
        for (const auto& chunk : run->section().chunkList.chunks)
            ASSERT_EQ(chunk->inverted, correction);
    }
}

// Worn the wrong way round twice in a day, righted for just eight strides' epochs in between:
// each inverted stretch is mirrored once, from its first upside-down strides to the eighth
// upright stride epoch after it, and nothing else. The second inversion must be seen although
// the eight upright epochs left no room for the counts to run down on their own.
TEST(MoraCorrections, PartialInversionsAreEachMirroredOnce)
{
    auto r = fromMidnight();
    test::restlessNight(r, 7);
    struct Stretch {
        std::uint32_t first, last;
        bool inverted;
    };
    std::vector<Stretch> stretches;
    const auto stretch = [&](bool inverted, const std::function<void()>& script) {
        const auto first = static_cast<std::uint32_t>(r.seconds() * kRate);
        script();
        stretches.push_back({first, static_cast<std::uint32_t>(r.seconds() * kRate) - 1, inverted});
    };
    stretch(false, [&] { test::activeDay(r, 3); });
    stretch(true, [&] { test::activeDay(r, 3, Posture::UpsideDown); });
    stretch(false, [&] { r.walking(8 * 15.0); });
    stretch(true, [&] { test::activeDay(r, 3, Posture::UpsideDown); });
    stretch(false, [&] { test::activeDay(r, 7).walking(58 * kMinute); });
    auto run = test::runMora(r, 24, true);
    ASSERT_EQ(run->validator.getNumberOfDays(), 1);
    EXPECT_TRUE(run->day(0).invertedWearCorrected);
    EXPECT_EQ(run->day(0).dominantSteppingFace, FACE_UPRIGHT);

    const auto signal = r.signal();
    bool untouchedZ = true;
    for (const Stretch& s : stretches) {
        // The change of state needs eight stride epochs of the other face.
        const std::uint32_t settled = s.first + 8 * kEpoch;
        if (settled > s.last)
            continue;
        const std::uint32_t inside = s.last - settled + 1;
        EXPECT_EQ(mirroredSamples(*run, signal, settled, s.last, untouchedZ), s.inverted ? inside : 0u)
            << "stretch from " << s.first << (s.inverted ? " upside down" : " upright");
    }
    EXPECT_TRUE(untouchedZ);
    EXPECT_EQ(mirroredSamples(*run, signal, 0, stretches.front().first - 1, untouchedZ), 0u);

    // Chunks are mirrored whole, and once: even the moving chunk that runs from the end of the
    // first inversion into the second, which both corrections reach.
    for (const auto& chunk : run->section().chunkList.chunks) {
        if (chunk->isCompressed())
            continue;
        const auto& samples = static_cast<const AccelChunk_Uncompressed&>(*chunk).samples;
        std::uint32_t differ = 0;
        for (std::uint32_t i = 0; i < chunk->getSampleCount(); ++i) {
            const std::uint16_t x = signal.accel(chunk->startSample + i).x;
            differ += samples[3 * i] != (chunk->inverted ? 1023 - x : x) ? 1 : 0;
        }
        EXPECT_EQ(differ, 0u) << "chunk at " << chunk->startSample << (chunk->inverted ? ", inverted" : "");
    }
}

// Two days, so that the seated chunk at midnight belongs to both: it is flipped once.
TEST(MoraCorrections, AMisalignedLoggerHasItsChunksFlippedNotItsColumns)
{
    const auto r = test::misalignedDays(2);
    auto run = test::runMora(r);
    ASSERT_EQ(run->validator.getNumberOfDays(), 2);
    EXPECT_EQ(run->day(0).dominantSittingFace, FACE_FRONT);
    EXPECT_EQ(run->day(1).dominantSittingFace, FACE_FRONT);

    const auto signal = r.signal();
    const auto& columns = run->section().channels;
    std::uint32_t changed = 0;
    for (std::uint32_t i = 0; i < signal.sampleCount(); ++i) {
        const emulator::Triplet t = signal.accel(i);
        changed += columns[0][i] != t.x || columns[1][i] != t.y || columns[2][i] != t.z ? 1 : 0;
    }
    EXPECT_EQ(changed, 0u);
    for (const auto& chunk : run->section().chunkList.chunks) {
        ASSERT_TRUE(chunk->aligned);
        if (!chunk->isCompressed())
            continue;
        // Seated facing inwards now reads as seated on the back: z high.
        const auto& seated = static_cast<const AccelChunk_Compressed&>(*chunk);
        EXPECT_GT(seated.referenceSample[2], 600) << "chunk at " << chunk->startSample;
    }
}

TEST(MoraCorrections, AlignmentCorrectionCanBeSwitchedOff)
{
    const auto r = test::misalignedDays();
    test::TempFolder folder;
    auto parser = r.parse(folder.str() + "/", "misaligned");
    DatxFileValidator validator;
    validator.setValidationAlgorithm("MORA");
    validator.getAlgorithm().alignmentCorrection = false;
    validator.doValidation(*parser);
    EXPECT_EQ(validator.getDay(0).dominantSittingFace, FACE_FRONT);
    for (const auto& chunk : static_cast<DatxDataSection_Accelerometer&>(parser->getDataSection()).chunkList.chunks)
        ASSERT_FALSE(chunk->aligned);
}

TEST(MoraCorrections, InvalidStillEpisodesMarkTheirChunks)
{
    auto r = fromMidnight();
    r.walking(kMinute).nonWear(5 * kHour);
    test::activeDay(r, 18).walking(kHour - kMinute);
    auto run = test::runMora(r);
    const std::uint32_t offFrom = kRate * 60;
    const std::uint32_t offTo = kRate * (60 + 5 * 3600) - 1;
    for (const auto& chunk : run->section().chunkList.chunks) {
        const bool off = chunk->startSample >= offFrom - 2 && chunk->lastSample() <= offTo + 2 &&
                         chunk->getSampleCount() > kRate * 3600;
        if (off) {
            EXPECT_EQ(chunk->state, AccelChunk::kStateNonWear);
        }
        if (chunk->lastSample() < offFrom - 2 || chunk->startSample > offTo + 20 * kRate * 60) {
            EXPECT_EQ(chunk->state, 0) << "chunk at " << chunk->startSample;
        }
    }
    const auto& ranges = run->mora().ranges;
    ASSERT_GE(ranges.count(), 1u);
    EXPECT_EQ(ranges.range(0).type, RANGE_STUCK);
    EXPECT_NEAR(ranges.range(0).firstSample, offFrom, 2);
    EXPECT_NEAR(ranges.range(0).lastSample, offTo, 2);
    EXPECT_EQ(ranges.sampleFrequency, 20);
}

// A still run of 240 epochs (an hour) counts as time on its face; 241 as long still time.
TEST(MoraCorrections, StillRunsLongerThanAnHourAreLongStillTime)
{
    for (const std::uint32_t epochs : {241u, 242u}) {
        auto r = fromMidnight();
        r.walking(15 * kMinute).sitting(epochs * 15.0).walking(15 * kMinute);
        auto run = test::runMora(r);
        const DayDataCharacteristics& day = run->day(0);
        // The first seated epoch changes face and so starts no run.
        const double run15 = (epochs - 1) * 15.0;
        EXPECT_EQ(day.longStillTimePerFace[FACE_BACK], epochs == 241 ? 0.0 : run15) << epochs;
        EXPECT_EQ(day.timePerFace[FACE_BACK], epochs == 241 ? run15 + 15.0 : 15.0) << epochs;
        EXPECT_EQ(day.totalStillTime, day.longStillTimePerFace[FACE_BACK]);
    }
}

TEST(MoraCorrections, BandLimitsAndThresholdsFollowResolutionAndRange)
{
    struct Case {
        std::uint8_t bits, rangeCode;
        std::uint16_t upper, lower;
        std::int32_t still, stepping;
    };
    for (const Case& c : {Case{8, 0, 173, 83, 6, 4000}, Case{8, 1, 151, 105, 6, 4000}, Case{8, 2, 139, 117, 6, 4000},
                          Case{10, 0, 693, 331, 6, 4000}, Case{10, 1, 603, 421, 100, 8000},
                          Case{10, 2, 557, 467, 6, 4000}}) {
        auto r = fromMidnight();
        r.bits(c.bits).rangeCode(c.rangeCode).walking(kMinute).sitting(kMinute);
        auto run = test::runMora(r);
        const ValidationAlgorithm_MORA& mora = run->mora();
        SCOPED_TRACE(testing::Message() << int{c.bits} << " bits, range code " << int{c.rangeCode});
        EXPECT_EQ(mora.upperBandLimit, c.upper);
        EXPECT_EQ(mora.lowerBandLimit, c.lower);
        EXPECT_EQ(mora.stillThreshold, c.still);
        EXPECT_EQ(mora.steppingThreshold, c.stepping);
    }
}

// A damaged sector may have held nothing decodable: the data-error range of its run ends with
// the last damaged sector that held samples, and a run of empty ones gives no range.
TEST(MoraCorrections, DamagedSectorsWithoutSamplesEndNoRange)
{
    auto r = fromMidnight();
    r.walking(10 * kMinute).damaged(2 * kMinute, 20);
    test::TempFolder folder;
    const auto parser = r.parse(folder.str() + "/", "empty_sectors");
    AccelSectorList& list = static_cast<DatxDataSection_Accelerometer&>(parser->getDataSection()).sectorList;
    std::size_t lastDamaged = 0;
    for (std::size_t k = 0; k < list.sectors.size(); ++k)
        if (!list.sectors.info(k).valid)
            lastDamaged = k;
    ASSERT_GT(lastDamaged, 0u);
    const auto damaged = list.sectors.info(lastDamaged);
    const std::uint32_t damagedLast = damaged.startSample + damaged.sampleCount - 1;
    const auto final = list.sectors.info(list.sectors.size() - 1);
    const std::uint32_t end = final.startSample + final.sampleCount;
    // The same sectors with an empty damaged one after the last damaged and another at the end.
    AccelSectorList withEmpty;
    withEmpty.settings = list.settings;
    const auto addEmptyDamaged = [&](std::uint32_t at) {
        AccelSector& s = withEmpty.addSector();
        s.valid = false;
        s.startSample = at;
    };
    AccelSector scratch;
    for (std::size_t k = 0; k < list.sectors.size(); ++k) {
        withEmpty.addSector() = list.sectors.at(k, scratch);
        if (k == lastDamaged)
            addEmptyDamaged(damagedLast + 1);
    }
    addEmptyDamaged(end);
    list = std::move(withEmpty);
    const DatxFileValidator registersTheValidationRanges;
    ValidationAlgorithm_MORA mora;
    mora.validate(*parser);
    ASSERT_EQ(mora.ranges.count(), 1u);
    EXPECT_EQ(mora.ranges.range(0).type, RANGE_DATA_ERROR);
    EXPECT_EQ(mora.ranges.range(0).lastSample, damagedLast);
}

TEST(MoraCorrections, RatesThatAreNoMultipleOfTenAreValidated)
{
    // The ranges count at the recording's own rate: any rate is validated.
    for (const std::uint8_t rate : {25, 12, 10}) {
        auto r = fromMidnight();
        r.rate(rate).walking(kMinute).sitting(kMinute);
        log::ScopedObserver log;
        auto run = test::runMora(r);
        EXPECT_EQ(run->validator.getStatus(), DatxFileValidator::kStatusValidated) << int{rate};
        ASSERT_EQ(run->validator.getNumberOfDays(), 1) << int{rate};
        EXPECT_EQ(run->day(0).lastSample + 1, 120u * rate);
        EXPECT_TRUE(run->mora().getRefusal().empty());
        EXPECT_FALSE(log.contains(log::Level::WARNING, "Not validating")) << int{rate};
    }
}

}  // namespace
}  // namespace kiv
