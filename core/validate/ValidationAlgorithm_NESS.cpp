/*
 * Calibrates a three-axis recording and collects, for each day, a histogram of the positions the
 * logger had while its wearer moved. validate reads the scale from the header and section, creates
 * the day records, corrects the accelerometer chunks and, where the logger has one, the
 * magnetometer, and then goes through the days. Calibration comes before the day analysis because
 * the histogram is built from the chunks' samples. The scale values are members that
 * addChunkToHistogram uses, so they must be read first.
 */
#include "core/validate/ValidationAlgorithm_NESS.h"

#include <algorithm>
#include <vector>

#include "base/Log.h"
#include "core/analysis/AbsSumDiffTotals.h"
#include "core/parse/DatxDataSection_Accelerometer.h"
#include "core/parse/DatxFileParser.h"
#include "core/parse/DatxHeader.h"

namespace kiv {

namespace {

// Integer means of each axis over [first, last].
std::array<std::int32_t, 3> computeSpanMeans(std::uint32_t first, std::uint32_t last,
                                             const std::vector<std::uint16_t>& x, const std::vector<std::uint16_t>& y,
                                             const std::vector<std::uint16_t>& z)
{
    // 64-bit sums, so that long spans cannot overflow; the means are rounded down.
    std::array<std::uint64_t, 3> sums{};
    for (std::uint32_t i = first; i <= last; ++i) {
        sums[0] += x[i];
        sums[1] += y[i];
        sums[2] += z[i];
    }
    const std::uint64_t count = last - first + 1;
    return {static_cast<std::int32_t>(sums[0] / count), static_cast<std::int32_t>(sums[1] / count),
            static_cast<std::int32_t>(sums[2] / count)};
}

}  // namespace

// Takes over the rate, mid-scale and codes per g that the histogram is described by. A full scale
// of 1024 codes at a range of 2 g gives 256 codes per g.
void ValidationAlgorithm_NESS::readDataCharacteristics(const DatxHeader& header,
                                                       const DatxDataSection_Accelerometer& section,
                                                       const DatxFileParser& parser)
{
    // A negative rate in the header becomes 0, which addChunkToHistogram treats as having no
    // windows.
    sampleRate = static_cast<std::uint32_t>(std::max(header.sampleRate, 0));
    const AccelSectionSettings& settings = section.chunkList.settings;
    midScale = settings.isTenBit() ? 512 : 128;
    // A range of 0 g in a damaged header must not divide by zero.
    const std::uint32_t range = std::max<std::uint32_t>(settings.rangeG, 1);
    countsPerG = static_cast<std::uint16_t>(settings.fullScale() / (2 * range));
    KIVLOG(INFO) << "Validating: " << parser.getName() << parser.getExtension();
}

// Runs the whole validation, returning untouched when the section is no accelerometer section or
// has other than three axes. Days are split at the chunk list's rate, while the range list counts
// at the header's.
void ValidationAlgorithm_NESS::validate(DatxFileParser& parser)
{
    DatxDataSection& base = parser.getDataSection();
    if (base.kind != DATX_SECTION_ACCELEROMETER)
        return;
    auto& section = static_cast<DatxDataSection_Accelerometer&>(base);
    if (section.chunkList.settings.axes != 3)
        return;
    const DatxHeader& header = parser.getHeader();
    setProgress(0.0);
    readDataCharacteristics(header, section, parser);
    ranges.clear();
    ranges.sampleFrequency = header.sampleRate;

    const std::uint32_t rate = section.chunkList.settings.sampleRate;
    splitIntoDays(header.startDateTime, rate, section.chunkList.totalSamples);
    DateTime date = midnightOf(header.startDateTime);
    // All day records are created before the analysis, which loops over days and divides the
    // progress by their number.
    for (std::size_t day = 0; day < dayFirstSamples.size(); ++day) {
        addDayRecord(day, date, rate);
        date.addSeconds(static_cast<int>(kSecondsPerDay));
    }

    calibrateAccelerometer(section.chunkList);
    if (header.hasFeature(LoggerFeature::Magnetometer))
        calibrateMagnetometer(section);
    analyseDays(section);
    setProgress(1.0);
}

// Gathers samples into a bin for each direction of each axis, takes the medians and checks the
// outcome. The chunks are changed only if a fit exists and the verdict is that it improves them;
// otherwise the recording keeps its original values.
void ValidationAlgorithm_NESS::calibrateAccelerometer(AccelDataChunkList& chunkList)
{
    accelCalibration.setScale(chunkList.settings.bitsPerAxis);
    accelCalibration.addSamples(chunkList);
    accelCalibration.medianOfBin(accelCalibration.binNegY, AccelCalibration::BinAxis::Y);
    accelCalibration.medianOfBin(accelCalibration.binPosY, AccelCalibration::BinAxis::Y);
    accelCalibration.medianOfBin(accelCalibration.binNegZ, AccelCalibration::BinAxis::Z);
    accelCalibration.medianOfBin(accelCalibration.binPosZ, AccelCalibration::BinAxis::Z);
    accelCalibration.medianOfBin(accelCalibration.binNegX, AccelCalibration::BinAxis::X);
    accelCalibration.medianOfBin(accelCalibration.binPosX, AccelCalibration::BinAxis::X);
    accelCalibration.checkCalibration();
    accelCalibration.checkCalibration(chunkList);
    if (!accelCalibration.isFitted() || accelCalibration.calibrationVerdict != AccelCalibration::kVerdictImproved)
        return;
    const ChunkCalibration calibration = accelCalibration.chunkCalibration();
    // Counted from the chunks after their calibration, and replaces the list's earlier total
    // below.
    std::uint32_t records = 0;
    for (auto& chunk : chunkList.chunks) {
        chunk->calibrate(calibration, chunkList.settings);
        if (chunk->isCompressed())
            records += chunk->getReducedRunCount();
    }
    chunkList.calibrated = true;
    chunkList.reducedRunTotal = records;
}

// Scans the sample ranges, selects input samples and fits an ellipsoid, in that order, then
// applies the result to each magnetometer chunk. The accelerometer chunks are handed over at the
// end together with the calibrated magnetometer list.
void ValidationAlgorithm_NESS::calibrateMagnetometer(DatxDataSection_Accelerometer& section)
{
    MagDataChunkList& mag = section.magChunkList;
    magCalibration.sampleFrequency = static_cast<std::int32_t>(mag.settings.sampleRate);
    // Two seconds of samples: 200 at 100 Hz.
    magCalibration.rangeMargin = 2 * mag.settings.sampleRate;
    magCalibration.scanSampleRanges(mag);
    magCalibration.selectInputSamples(mag);
    magCalibration.fitEllipsoid();
    magCalibration.calibrated = true;
    const ChunkCalibration calibration = magCalibration.chunkCalibration();
    for (auto& chunk : mag.chunks)
        chunk->calibrate(calibration);
    mag.calibrated = true;
    magCalibration.applyToChunks(mag, section.chunkList);
}

// Selects each day's chunks in turn and feeds the uncompressed ones to that day's histogram. The
// selection is state of the chunk list, so the loop over selected chunks must finish before the
// next day is selected.
void ValidationAlgorithm_NESS::analyseDays(DatxDataSection_Accelerometer& section)
{
    AccelDataChunkList& chunkList = section.chunkList;
    const std::size_t n = days.size();
    for (std::size_t d = 0; d < n; ++d) {
        DayDataCharacteristics& day = days[d];
        // A day that cannot be selected keeps its record without a histogram, and the remaining
        // days are still analysed. Its progress step is left out; validate sets the final value
        // itself.
        try {
            chunkList.selectSampleRange(day.firstSample, day.lastSample);
        } catch (const AccelDataChunkList::InvalidChunkRangeSelection&) {
            KIVLOG(WARNING) << "Day " << d << " lies outside the recording's samples";
            continue;
        }
        for (std::uint32_t k = 0; k < chunkList.getSelectedChunkCount(); ++k) {
            const AccelChunk& chunk = chunkList.getSelectedChunk(k);
            if (!chunk.isCompressed())
                addChunkToHistogram(chunk, day);
        }
        setProgress(getProgress() + 1.0 / static_cast<double>(n));
    }
    summariseDays();
}

// Cuts a chunk into windows and counts the mean position of each window with enough movement. The
// scale is stored before the length check, so a day has it even if its chunks are too short.
void ValidationAlgorithm_NESS::addChunkToHistogram(const AccelChunk& chunk, DayDataCharacteristics& day) const
{
    day.histogramMidpoint = midScale;
    day.histogramCountsPerG = countsPerG;
    const std::uint32_t n = chunk.getSampleCount();
    // Without a rate there are no 15-second windows to look at.
    if (sampleRate == 0 || static_cast<float>(n) / static_cast<float>(sampleRate) < static_cast<float>(kWindowSeconds))
        return;
    std::vector<std::uint16_t> x, y, z;
    chunk.getChannels({true, true, true}, x, y, z);
    const std::uint32_t window = kWindowSeconds * sampleRate;
    AbsSumDiffTotals totals;
    // At 20 Hz a window is 300 samples. A chunk of 1000 gives the spans 0 to 300, 300 to 600, 600
    // to 900 and 900 to 998: neighbours share their border sample, and the chunk's final sample is
    // left out.
    for (std::uint32_t s = 0; s + 1 < n; s += window) {
        const std::uint32_t last = std::min(s + window, n - 2);
        // Happens when two samples remain: with 902 samples the window at 900 would also end at
        // 900.
        if (last <= s)
            break;
        totals.computeSpan(s, last, x, y, z);
        // Added in 64 bits, so the sum of the three axes cannot overflow before the comparison.
        if (static_cast<std::int64_t>(totals.x) + totals.y + totals.z <= steppingThreshold)
            continue;
        const auto [mx, my, mz] = computeSpanMeans(s, last, x, y, z);
        const std::uint32_t count = ++day.steppingOrientationHistogram[mx][my][mz];
        // The mode is kept up to date while counting. A position must exceed the highest count, so
        // on a tie the one that reached it first stays.
        if (count > day.modalCount) {
            day.modalCount = count;
            day.modalX = mx;
            day.modalY = my;
            day.modalZ = mz;
        }
    }
}

}  // namespace kiv
