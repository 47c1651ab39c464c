/*
 * Tests the NESS validation, which accepts the days it is given and collects step-like windows in
 * a histogram of orientations for each day. The first tests hand synthetic chunks straight to
 * addChunkToHistogram, with the sensor's scale set by hand. The later ones parse a scripted
 * recording and run it through DatxFileValidator, to see the days, the magnetometer calibration
 * and the choice of algorithm by name.
 */
#include <memory>

#include <gtest/gtest.h>

#include "core/parse/DataChunks/AccelChunk_Uncompressed.h"
#include "core/parse/DatxDataSection_Accelerometer.h"
#include "core/validate/DatxFileValidator.h"
#include "core/validate/ValidationAlgorithm_NESS.h"
#include "tests/support/ScriptedRecording.h"
#include "tests/support/TempFolder.h"

namespace kiv {
namespace {

using test::kHour;
using test::kMinute;
using test::ScriptedRecording;

constexpr std::uint32_t kRate = 20;
// 15 s at 20 samples a second: 300 samples.
constexpr std::uint32_t kWindow = 15 * kRate;

// A moving chunk of `n` samples at `base`, with `spikes` single-sample jumps of 200 codes on x
// in each 15-second window: every spike adds 400 to the window's AbsSumDiff.
std::unique_ptr<AccelChunk_Uncompressed> movingChunk(std::uint32_t n, std::vector<std::uint16_t> bases, int spikes)
{
    auto chunk = std::make_unique<AccelChunk_Uncompressed>();
    for (std::uint32_t i = 0; i < n; ++i) {
        // Each window takes its own base, and windows past the end of the list reuse the last one:
        // with 302 samples and one base, sample 300 asks for index 1 and gets 0. The list must not
        // be empty, as size() - 1 would then wrap round.
        const std::uint16_t base = bases[std::min<std::size_t>(i / kWindow, bases.size() - 1)];
        const std::uint32_t inWindow = i % kWindow;
        // Spikes sit on odd positions, so each has a sample at the base before it and, within the
        // window, after it: 200 up and 200 down. For 11 spikes these are positions 1, 3, ... 21,
        // giving 4,400; for 10 they end at 19, giving 4,000.
        const bool spike = inWindow % 2 == 1 && inWindow < 2u * static_cast<std::uint32_t>(spikes);
        chunk->samples.insert(chunk->samples.end(),
                              {static_cast<std::uint16_t>(base + (spike ? 200 : 0)), base, base});
    }
    return chunk;
}

// Sets the scale by hand, since these tests call the histogram step without a parsed recording to
// take it from.
struct NessAt20Hz : ValidationAlgorithm_NESS {
    NessAt20Hz()
    {
        sampleRate = kRate;
        midScale = 512;
        countsPerG = 128;
    }
};

TEST(ValidationAlgorithm_NESS, StepLikeWindowsGoIntoTheDaysHistogram)
{
    struct Case {
        const char* name;
        std::uint32_t samples;
        int spikes;
        std::uint32_t expectedCount;
    } cases[] = {
        {"14.95 s is too short", kWindow - 1, 11, 0},
        {"15 s can count", kWindow, 11, 1},
        {"AbsSumDiff of exactly 4000 is not stepping", kWindow + 2, 10, 0},
        {"4400 is", kWindow + 2, 11, 1},
    };
    for (const auto& c : cases) {
        NessAt20Hz ness;
        DayDataCharacteristics day;
        const auto chunk = movingChunk(c.samples, {300}, c.spikes);
        ness.addChunkToHistogram(*chunk, day);
        EXPECT_EQ(day.modalCount, c.expectedCount) << c.name;
        // Checked for the rejected chunks too: the day receives the scale even when no window is
        // counted.
        EXPECT_EQ(day.histogramMidpoint, 512) << c.name;
        EXPECT_EQ(day.histogramCountsPerG, 128) << c.name;
        if (c.expectedCount != 0) {
            EXPECT_EQ(day.modalY, 300) << c.name;
            // The spikes shift x away from its base, so its cell is looked up through modalX,
            // while y and z are flat at 300. A missing cell makes at() throw and fails the test.
            EXPECT_EQ(day.steppingOrientationHistogram.at(day.modalX).at(300).at(300), 1u) << c.name;
        }
    }
}

TEST(ValidationAlgorithm_NESS, TheFirstCellToReachACountStaysTheMode)
{
    NessAt20Hz ness;
    const auto atRest = movingChunk(kWindow + 2, {300}, 11);
    const auto tilted = movingChunk(kWindow + 2, {600}, 11);

    DayDataCharacteristics tie;
    ness.addChunkToHistogram(*atRest, tie);
    // Both cells now hold one window. The later one only draws level, so the mode must stay at
    // 300.
    ness.addChunkToHistogram(*tilted, tie);
    EXPECT_EQ(tie.modalCount, 1u);
    EXPECT_EQ(tie.modalY, 300);
    EXPECT_EQ(tie.steppingOrientationHistogram.size(), 2u);

    // Continues on a copy: a second tilted chunk brings that cell to 2 against 1, and only then
    // does the mode move to 600.
    DayDataCharacteristics overtaken = tie;
    ness.addChunkToHistogram(*tilted, overtaken);
    EXPECT_EQ(overtaken.modalCount, 2u);
    EXPECT_EQ(overtaken.modalY, 600);
}

// Members are destroyed in reverse order, so the folder outlives the parser that was given a path
// inside it.
struct NessRun {
    test::TempFolder folder;
    std::unique_ptr<DatxFileParser> parser;
    DatxFileValidator validator;
    DatxDataSection_Accelerometer& section()
    {
        // The cast is not checked at run time, so the recording must be one that parses to an
        // accelerometer section.
        return static_cast<DatxDataSection_Accelerometer&>(parser->getDataSection());
    }
};

std::unique_ptr<NessRun> runNess(const ScriptedRecording& recording)
{
    auto run = std::make_unique<NessRun>();
    run->parser = recording.parse(run->folder.str() + "/", "ness");
    // Must come before doValidation, and in capitals: the last test shows that "ness" selects
    // MORA.
    run->validator.setValidationAlgorithm("NESS");
    run->validator.doValidation(*run->parser);
    return run;
}

TEST(ValidationAlgorithm_NESS, EveryDayIsValidAndOnlyTheHistogramIsFilled)
{
    ScriptedRecording r(emulator::LoggerFamily::MK4);
    // Six hours from 18:00 reach midnight exactly, so the first day holds only non-wear and the
    // second the walk and the sitting. Both are far shorter than 24 hours and still expected to be
    // valid.
    r.startingAt(DateTime(2026, 3, 2, 18, 0, 0)).nonWear(6 * kHour).walking(20 * kMinute).sitting(2 * kHour);
    const auto run = runNess(r);
    ASSERT_EQ(run->validator.getStatus(), DatxFileValidator::kStatusValidated);
    ASSERT_EQ(run->validator.getNumberOfDays(), 2);
    EXPECT_EQ(run->validator.getAlgorithm().validDayCount, 2u);
    EXPECT_TRUE(run->validator.getAlgorithm().ranges.empty());
    const DayDataCharacteristics& first = run->validator.getDay(0);
    const DayDataCharacteristics& second = run->validator.getDay(1);
    EXPECT_TRUE(first.valid);
    EXPECT_TRUE(second.valid);
    EXPECT_EQ(first.modalCount, 0u);    // taken off all evening
    EXPECT_GE(second.modalCount, 1u);   // the walk after midnight
    EXPECT_EQ(second.histogramMidpoint, 512);
    // Compared with a freshly made object, which shows that the field was left alone whatever its
    // default is. Likewise the still time stays 0 in spite of two hours of sitting.
    EXPECT_EQ(second.dominantSteppingFace, DayDataCharacteristics{}.dominantSteppingFace);
    EXPECT_EQ(second.totalStillTime, 0.0);
    EXPECT_DOUBLE_EQ(run->validator.getAlgorithm().getProgress(), 1.0);
}

TEST(ValidationAlgorithm_NESS, MagnetometerIsCalibratedFromFirmware960)
{
    // The last firmware without calibration and the first with it, so a limit shifted by one
    // fails.
    for (const int firmware : {959, 960}) {
        ScriptedRecording r(emulator::LoggerFamily::MK4Plus);
        r.firmware(firmware).walking(10 * kMinute).lying(emulator::Posture::LyingLeft, 10 * kMinute);
        const auto run = runNess(r);
        ASSERT_EQ(run->validator.getStatus(), DatxFileValidator::kStatusValidated) << firmware;
        EXPECT_EQ(run->section().magChunkList.calibrated, firmware >= 960) << firmware;
        EXPECT_EQ(run->validator.getAlgorithm().magCalibration.calibrated, firmware >= 960) << firmware;
    }
}

TEST(ValidationAlgorithm_NESS, ANewValidatorCalibratesAlthoughItsNameReadsMora)
{
    // No algorithm is set at first, so algorithmName does not tell which one a new validator
    // holds. Code that depends on a particular algorithm has to select it by name.
    DatxFileValidator validator;
    EXPECT_EQ(validator.algorithmName, "MORA");
    EXPECT_EQ(validator.getAlgorithm().name, "NESS");
    // The held algorithm changes from NESS to MORA here, so the lower-case name is not ignored: it
    // replaces what was there.
    validator.setValidationAlgorithm("ness");
    EXPECT_EQ(validator.getAlgorithm().name, "MORA");
    validator.setValidationAlgorithm("NESS");
    EXPECT_EQ(validator.getAlgorithm().name, "NESS");
}

}  // namespace
}  // namespace kiv
