/*
 * Derives per-axis offsets and gains for raw magnetometer codes, then supplies accelerometer tilt
 * for the headings. The scan must run first: it leaves the excluded ranges in the chunks and the
 * mid-range offsets in `scanOffset`. The selection skips those ranges, bins the other samples and
 * fills `calibrationPoints`, from which the fit sets `offset` and `gain`, falling back on
 * `scanOffset` when it fails. `chunkCalibration` hands the result out as one value, and
 * `applyToChunks` comes last.
 */
#include "core/parse/MagCalibration.h"

#include <algorithm>
#include <vector>

#include "base/Log.h"
#include "core/analysis/KivRangeDataList_Fast.h"
#include "core/analysis/KivRangeType.h"
#include "core/analysis/RangeTypeRegistration.h"
#include "core/parse/DataChunks/AccelDataChunkList.h"
#include "core/parse/DataChunks/CentredMovingAverage.h"
#include "core/parse/DataChunks/MagData/MagDataChunkList.h"
#include "core/parse/OrientationMagnitudeTracker.h"
#include "core/parse/Utilities.h"

namespace kiv {

namespace {

bool isPlausible(std::uint16_t code)
{
    return code >= MagCalibration::kLowestPlausibleCode && code <= MagCalibration::kHighestPlausibleCode;
}

}  // namespace

void MagCalibration::scanSampleRanges(MagDataChunkList& list)
{
    // The exclusions are data-error ranges; without their class the list would drop every one.
    registerValidatorRangeTypes();
    std::array<std::uint16_t, 3> minimum{1023, 1023, 1023};
    std::array<std::uint16_t, 3> maximum{0, 0, 0};
    for (auto& chunk : list.chunks)
        if (chunk && chunk->kind == MagChunk::kUncompressed)
            scanChunk(*chunk, minimum, maximum);
    // Mid-range minus nominal centre: codes from 400 to 700 give 550 - 512 = 38. With no plausible
    // sample at all, the start values give 511 - 512 = -1.
    for (std::size_t a = 0; a < 3; ++a)
        scanOffset[a] = (int{minimum[a]} + int{maximum[a]}) / 2 - int{centre[a]};
}

void MagCalibration::scanChunk(MagChunk& chunk, std::array<std::uint16_t, 3>& minimum,
                               std::array<std::uint16_t, 3>& maximum)
{
    const std::uint32_t n = chunk.getSampleCount();
    KivRangeDataList_Fast excluded;
    excluded.sampleFrequency = sampleFrequency;
    // A margin of 0 would leave the scan standing on a saturated sample for ever.
    const std::uint32_t step = std::max<std::uint32_t>(rangeMargin, 1);
    std::uint32_t i = 0;
    while (i < n) {
        const std::array<std::uint16_t, 3> sample{chunk.samples[3 * std::size_t{i}], chunk.samples[3 * std::size_t{i} + 1],
                                                  chunk.samples[3 * std::size_t{i} + 2]};
        if (!isPlausible(sample[0]) || !isPlausible(sample[1]) || !isPlausible(sample[2])) {
            // Both ends are clipped to the chunk without unsigned wrap-around. With 100 samples
            // and a margin of 20, a hit at 10 excludes 0 to 30 and one at 95 excludes 75 to 99.
            const std::uint32_t first = i > rangeMargin ? i - rangeMargin : 0;
            const std::uint32_t last = i + std::min(n - i - 1, rangeMargin);
            excluded.addRange(first, last, RANGE_DATA_ERROR);
            // With a non-zero margin this lands on the last sample of a full-length range, which
            // is tested again, so a long saturated stretch keeps extending the exclusion.
            i += step;
            continue;
        }
        for (std::size_t a = 0; a < 3; ++a) {
            minimum[a] = std::min(minimum[a], sample[a]);
            maximum[a] = std::max(maximum[a], sample[a]);
        }
        ++i;
    }
    for (const auto& range : excluded.ranges()) {
        chunk.excludedFirsts.push_back(range->firstSample);
        chunk.excludedLasts.push_back(range->lastSample);
    }
}

// The dominant axis is judged against the nominal `centre`; the scan's offset plays no part here.
void MagCalibration::binSample(const std::array<std::uint16_t, 3>& sample)
{
    binDominantAxis(sample, centre, binNegX, binPosX, binNegY, binPosY, binNegZ, binPosZ);
}

void MagCalibration::selectInputSamples(const MagDataChunkList& list)
{
    calibrationPoints.clear();
    for (const auto& chunk : list.chunks) {
        if (!chunk || chunk->kind != MagChunk::kUncompressed)
            continue;
        const std::uint32_t n = chunk->getSampleCount();
        const auto& firsts = chunk->excludedFirsts;
        const auto& lasts = chunk->excludedLasts;
        const std::size_t ranges = std::min(firsts.size(), lasts.size());
        // `k` only moves forward, so the ranges have to be in ascending order.
        std::size_t k = 0;
        for (std::uint32_t j = 0; j < n; ++j) {
            if (k < ranges) {
                if (j > lasts[k])
                    ++k;
                else if (j >= firsts[k])
                    continue;
            }
            binSample({chunk->samples[3 * std::size_t{j}], chunk->samples[3 * std::size_t{j} + 1],
                       chunk->samples[3 * std::size_t{j} + 2]});
        }
    }
    using Axis = AccelCalibration::BinAxis;
    const std::array<std::tuple<const char*, const AccelCalibration::Bin*, Axis>, 6> bins{{
        {"-----X Low Distibution Map-----", &binNegX, Axis::X},
        {"-----X High Distibution Map-----", &binPosX, Axis::X},
        {"-----Y Low Distibution Map-----", &binNegY, Axis::Y},
        {"-----Y High Distibution Map-----", &binPosY, Axis::Y},
        {"-----Z Low Distibution Map-----", &binNegZ, Axis::Z},
        {"-----Z High Distibution Map-----", &binPosZ, Axis::Z},
    }};
    for (const auto& [header, bin, axis] : bins) {
        KIVLOG(INFO) << header;
        addSelectedSamplesFromCVec(*bin, axis);
    }
    // Taken from the set, so a point picked from two bins counts once.
    calibrationPointCount = calibrationPoints.size();
}

void MagCalibration::addSelectedSamplesFromCVec(const AccelCalibration::Bin& bin, AccelCalibration::BinAxis axis)
{
    for (const auto& p : selectBinPoints(bin, axis)) {
        calibrationPoints.insert(p);
        KIVLOG(INFO) << "(" << p[0] << ", " << p[1] << ", " << p[2] << ")";
    }
}

void MagCalibration::fitEllipsoid()
{
    // The fallback is written first so that both early returns below leave a complete result with
    // `fitted_` false.
    fittedCentre = centre;
    fittedRadius = {nominalRadius, nominalRadius, nominalRadius};
    gain = {1.0f, 1.0f, 1.0f};
    for (std::size_t a = 0; a < 3; ++a)
        offset[a] = static_cast<std::int16_t>(scanOffset[a]);
    fitted_ = false;
    const auto fit = fitAxisAlignedEllipsoid(calibrationPoints);
    if (!fit) {
        KIVLOG(INFO) << "Magnetometer calibration not possible from " << calibrationPoints.size() << " points";
        return;
    }
    // Rounded into a local first, so a zero radius leaves the members on their fallback values.
    std::array<std::uint16_t, 3> radius{};
    for (std::size_t a = 0; a < 3; ++a)
        radius[a] = static_cast<std::uint16_t>(roundHalfAwayFromZero(fit->radius[a]));
    // A radius that rounds to nothing would divide every sample by zero.
    if (radius[0] == 0 || radius[1] == 0 || radius[2] == 0)
        return;
    // With the default centre and nominal radius, a fitted centre of 530 and radius of 240 give an
    // offset of 18 and a gain of 240 / 256 = 0.9375.
    for (std::size_t a = 0; a < 3; ++a) {
        fittedRadius[a] = radius[a];
        fittedCentre[a] = static_cast<std::uint16_t>(roundHalfAwayFromZero(fit->centre[a]));
        // The fit ran on the raw codes, so its centre already holds the shift the scan estimated:
        // adding the scan's offset on top would move every calibrated sample by it a second time.
        offset[a] = static_cast<std::int16_t>(fittedCentre[a] - centre[a]);
        gain[a] = static_cast<float>(fittedRadius[a]) / static_cast<float>(nominalRadius);
    }
    fitted_ = true;
}

// Call after `fitEllipsoid`; before it the offsets and gains are still the initial 0 and 1.
ChunkCalibration MagCalibration::chunkCalibration() const
{
    ChunkCalibration c;
    c.centre = centre;
    c.offset = offset;
    c.gain = gain;
    c.maxCode = maxCode;
    return c;
}

void MagCalibration::applyToChunks(MagDataChunkList& list, AccelDataChunkList& accel)
{
    const std::uint32_t rate = accel.settings.sampleRate;
    for (auto& chunk : list.chunks) {
        if (!chunk)
            continue;
        // The chunk's sample numbers serve directly as accelerometer sample numbers, so both
        // sensors must count alike.
        const std::uint32_t s = chunk->startSample;
        const std::uint32_t m = chunk->getSampleCount();
        std::vector<std::uint16_t> columns[3];
        // Magnetometer samples beyond the accelerometer's have no tilt to go with them.
        if (m > 0 && s < accel.totalSamples && !accel.chunks.empty()) {
            // The range is inclusive and must be selected before `selectedSampleCount` is read
            // below. A chunk of 500 samples from 1000 on, with 1200 accelerometer samples, selects
            // 1000 to 1199; `m > 0` keeps `m - 1` from wrapping.
            accel.selectSampleRange(s, std::min(s + m - 1, accel.totalSamples - 1));
            accel.extractChannels({true, true, true}, accel.selectedSampleCount, columns[0], columns[1], columns[2]);
        }
        std::vector<std::uint16_t> smoothed;
        for (auto& column : columns) {
            centredMovingAverage(rate / 2, column, smoothed);
            column.swap(smoothed);
        }
        // A new tracker has a window of one, so its means smooth nothing; the moving average above
        // does that. Range and full scale must be set before the first sample, as they convert
        // codes to g: with 2 g and 256, code 192 becomes 192 / 256 * 4 - 2 = 1 g.
        OrientationMagnitudeTracker tracker;
        tracker.range = accel.settings.rangeG;
        tracker.fullScale = accel.settings.fullScale();
        std::vector<float> series[5];
        const std::size_t count = std::min({columns[0].size(), columns[1].size(), columns[2].size()});
        for (auto& s5 : series)
            s5.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            tracker.addSample({columns[0][i], columns[1][i], columns[2][i]});
            series[0].push_back(tracker.meanElevationX);
            series[1].push_back(tracker.meanRotationX);
            series[2].push_back(tracker.meanElevationZ);
            series[3].push_back(tracker.meanRotationZ);
            series[4].push_back(tracker.meanRotationY);
        }
        // The series are passed by position, so this order has to match the pushes above. A chunk
        // without tilt still gets the call, with empty series.
        chunk->computeHeading(series[0], series[1], series[2], series[3], series[4], rate);
    }
}

}  // namespace kiv
