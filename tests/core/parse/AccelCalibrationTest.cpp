/*
 * Takes AccelCalibration through its stages and checks each one. addSamples sorts the reference
 * samples of still chunks into bins by axis and sign, medianOfAllBins picks calibration points
 * from the bins, checkCalibration() fits centre and radius to the points, and
 * checkCalibration(list) judges the result against the recording. The stages depend on each other
 * in that order. Some tests fill the bins or the points by hand to try one stage alone.
 */
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "core/parse/AccelCalibration.h"
#include "core/parse/DataChunks/AccelDataChunkList.h"

namespace kiv {
namespace {

// A chunk list of still stretches only, one compressed chunk per reference sample.
void addStill(AccelDataChunkList& list, const AccelSample& sample)
{
    auto chunk = std::make_unique<AccelChunk_Compressed>();
    chunk->appendRun(sample, 100);
    chunk->referenceSample = sample;
    list.chunks.push_back(std::move(chunk));
}

// The member pointer names the bin in which the sample should land. The keys are the codes of the
// two axes that follow the dominant one in cyclic order: y, z for x; z, x for y; x, y for z. The
// value is the code of the dominant axis itself.
struct BinCase {
    const char* name;
    AccelSample sample;
    AccelCalibration::Bin AccelCalibration::*bin;
    std::uint16_t key1, key2, value;
};

TEST(AccelCalibration, SortsStillSamplesByDominantAxis)
{
    // The axis furthest from 128 wins, and a tie goes to the earlier axis. {160, 96, 130} deviates
    // by +32, -32 and +2, so x takes it, while {130, 96, 160} deviates by +2, -32 and +32, so y
    // takes it on its negative side.
    const BinCase cases[] = {
        {"z up", {128, 128, 192}, &AccelCalibration::binPosZ, 128, 128, 192},
        {"z down", {128, 130, 64}, &AccelCalibration::binNegZ, 128, 130, 64},
        {"x ties y: x wins", {160, 96, 130}, &AccelCalibration::binPosX, 96, 130, 160},
        {"y ties z: y wins", {130, 96, 160}, &AccelCalibration::binNegY, 160, 130, 96},
        {"zero deviation counts as positive", {128, 128, 128}, &AccelCalibration::binPosX, 128, 128, 128},
    };
    for (const auto& c : cases) {
        AccelCalibration calibration;
        AccelDataChunkList list;
        addStill(list, c.sample);
        list.chunks.push_back(std::make_unique<AccelChunk_Uncompressed>());  // ignored: not still
        calibration.addSamples(list);
        const auto& bin = calibration.*c.bin;
        // Exactly one entry also shows that the uncompressed chunk added nothing to this bin.
        ASSERT_EQ(bin.size(), 1u) << c.name;
        ASSERT_TRUE(bin.count(c.key1) && bin.at(c.key1).count(c.key2)) << c.name;
        EXPECT_EQ(bin.at(c.key1).at(c.key2).front(), c.value) << c.name;
    }
}

TEST(AccelCalibration, BinPointsAreFirstMiddleAndLastWithTruncatedMeans)
{
    AccelCalibration::Bin bin;
    bin[120][125] = {190, 191};        // mean 190 (truncated from 190.5)
    bin[120][130] = {193};
    bin[128][128] = {192, 192, 195};   // mean 193
    // Three outer picks times three inner picks make nine points. With two keys the middle index
    // is 2 / 2 = 1, the same as the last, which is why points repeat.
    const auto points = selectBinPoints(bin, AccelCalibration::BinAxis::Z);
    // Outer positions 0, 1, 1; inner positions first/middle/last of each.
    const std::list<CalibrationPoint> expected{{120, 125, 190}, {120, 130, 193}, {120, 130, 193},
                                               {128, 128, 193}, {128, 128, 193}, {128, 128, 193},
                                               {128, 128, 193}, {128, 128, 193}, {128, 128, 193}};
    EXPECT_EQ(points, expected);
    AccelCalibration calibration;
    // The points are gathered in a set, so the nine picks above shrink to the three distinct ones.
    calibration.medianOfBin(bin, AccelCalibration::BinAxis::Z);
    EXPECT_EQ(calibration.calibrationPoints.size(), 3u);  // duplicates dropped
}

// Points on an axis-aligned ellipsoid, in many orientations.
std::set<CalibrationPoint> ellipsoidPoints(std::array<double, 3> centre, std::array<double, 3> radius)
{
    std::set<CalibrationPoint> points;
    for (int i = 0; i < 12; ++i)
        for (int j = 1; j < 6; ++j) {
            // Twelve angles around the axis and five from 30 to 150 degrees down it give 60
            // directions. The poles are left out because all twelve would fall on the same point
            // there.
            const double phi = i * M_PI / 6, theta = j * M_PI / 6;
            const std::array<double, 3> unit{std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
                                             std::cos(theta)};
            CalibrationPoint p;
            for (int a = 0; a < 3; ++a)
                p[a] = static_cast<std::uint16_t>(std::lround(centre[a] + radius[a] * unit[a]));
            // Points that round to the same codes are merged by the set, so the number returned
            // can be smaller than the number of directions.
            points.insert(p);
        }
    // The two poles are added once each. The cast cuts off any fraction, unlike the rounding
    // above, so centre and radius should be whole numbers.
    points.insert({static_cast<std::uint16_t>(centre[0]), static_cast<std::uint16_t>(centre[1]),
                   static_cast<std::uint16_t>(centre[2] + radius[2])});
    points.insert({static_cast<std::uint16_t>(centre[0]), static_cast<std::uint16_t>(centre[1]),
                   static_cast<std::uint16_t>(centre[2] - radius[2])});
    return points;
}

TEST(AccelCalibration, FitOfASphereGivesItsCentreAndUnitGain)
{
    AccelCalibration calibration;
    // On the 8-bit scale the nominal centre is 128 and the nominal radius 64, so a sphere of
    // radius 64 needs no gain.
    calibration.calibrationPoints = ellipsoidPoints({130, 126, 128}, {64, 64, 64});
    calibration.checkCalibration();
    ASSERT_TRUE(calibration.isFitted());
    EXPECT_EQ(calibration.fittedCentre, (std::array<std::uint16_t, 3>{130, 126, 128}));
    // The offset is the fitted centre less 128: 130 - 128 = 2, 126 - 128 = -2 and 128 - 128 = 0.
    EXPECT_EQ(calibration.offset, (std::array<std::int16_t, 3>{2, -2, 0}));
    EXPECT_EQ(calibration.fittedRadius, (std::array<std::uint16_t, 3>{64, 64, 64}));
    for (float g : calibration.gain)
        EXPECT_FLOAT_EQ(g, 1.0f);
}

TEST(AccelCalibration, RecoversKnownOffsetAndScaleOfTenBitSamples)
{
    AccelCalibration calibration;
    // The scale has to be set before the fit, since offsets are now measured from 512 and gains
    // from a radius of 128. A centre of 520 gives 8 and one of 505 gives -7.
    calibration.setScale(10);
    calibration.calibrationPoints = ellipsoidPoints({520, 505, 512}, {134, 128, 122});
    calibration.checkCalibration();
    ASSERT_TRUE(calibration.isFitted());
    EXPECT_EQ(calibration.offset, (std::array<std::int16_t, 3>{8, -7, 0}));
    // The tolerance allows for the points having been rounded to whole codes before the fit.
    EXPECT_NEAR(calibration.gain[0], 134.0 / 128, 0.01);
    EXPECT_NEAR(calibration.gain[1], 1.0, 0.01);
    EXPECT_NEAR(calibration.gain[2], 122.0 / 128, 0.01);
}

TEST(AccelCalibration, StillInSixOrientationsApprovesTheCalibration)
{
    // A logger whose x axis reads 6 codes high and whose z axis is 10 % too sensitive, left still
    // in six orientations and twelve tilted ones; every stretch sits on the distorted sphere.
    AccelDataChunkList list;
    list.settings.bitsPerAxis = 8;
    list.settings.rangeG = 2;
    for (const auto& p : ellipsoidPoints({134, 128, 128}, {64, 64, 70}))
        addStill(list, p);
    AccelCalibration calibration;
    // Matches the bits per axis given to the list, so that the samples and the fit share one
    // scale.
    calibration.setScale(8);
    calibration.addSamples(list);
    calibration.medianOfAllBins();
    calibration.checkCalibration();
    ASSERT_TRUE(calibration.isFitted());
    EXPECT_EQ(calibration.offset[0], 6);
    EXPECT_NEAR(calibration.gain[2], 70.0 / 64, 0.02);
    // Needs both the fit and the list: it measures the same still stretches that the fit was made
    // from.
    calibration.checkCalibration(list);
    EXPECT_LT(calibration.bandPercentages[1], calibration.bandPercentages[4]);
    EXPECT_EQ(calibration.calibrationVerdict, AccelCalibration::kVerdictImproved);
}

TEST(AccelCalibration, MissingOrientationsLeaveTheRecordingUncalibrated)
{
    // Lying flat and standing only: two points cannot determine an ellipsoid.
    AccelDataChunkList list;
    // These two fall into different bins, and each bin yields one distinct point. An axis-aligned
    // ellipsoid has six unknowns, three for the centre and three for the radii.
    addStill(list, {128, 128, 192});
    addStill(list, {192, 128, 128});
    AccelCalibration calibration;
    calibration.addSamples(list);
    calibration.medianOfAllBins();
    calibration.checkCalibration();
    EXPECT_FALSE(calibration.isFitted());
    // A failed fit has to leave the neutral values, zero offset and unit gain, so that calibrating
    // with them changes nothing.
    EXPECT_EQ(calibration.offset, (std::array<std::int16_t, 3>{0, 0, 0}));
    EXPECT_EQ(calibration.gain, (std::array<float, 3>{1.0f, 1.0f, 1.0f}));
    // Judging the recording must also work without a fit, and its shares must stay real numbers.
    calibration.checkCalibration(list);
    EXPECT_EQ(calibration.calibrationVerdict, AccelCalibration::kVerdictNotImproved);
    for (float p : calibration.bandPercentages)
        EXPECT_FALSE(std::isnan(p));
}

TEST(AccelCalibration, NoStillStretchGivesZeroSharesNotNaN)
{
    // With no still stretch at all the shares would be 0 / 0, so both checks have to cope with an
    // empty list and no points.
    AccelDataChunkList list;
    AccelCalibration calibration;
    calibration.checkCalibration();
    calibration.checkCalibration(list);
    EXPECT_EQ(calibration.bandPercentages, (std::array<float, 6>{}));
    EXPECT_EQ(calibration.calibrationVerdict, AccelCalibration::kVerdictNotImproved);
}

TEST(AccelCalibration, CalibratedCodesAreLimitedToTheScale)
{
    AccelCalibration calibration;  // 8-bit scale
    // The offset is subtracted and the result held between 1 and 253. 255 + 2 = 257 is cut to 253,
    // and 0 - 2 = -2 is raised to 1. The third axis has no offset, so 150 passes through
    // unchanged.
    calibration.offset = {-2, 2, 0};
    EXPECT_EQ(calibration.calibrate(255, 0), 253);
    EXPECT_EQ(calibration.calibrate(0, 1), 1);
    EXPECT_EQ(calibration.calibrate(150, 2), 150);
}

}  // namespace
}  // namespace kiv
