/*
 * Finds the offset and gain of each accelerometer axis by fitting an ellipsoid to samples spread
 * over the six directions, then measures whether they help. setScale comes first, because
 * addSamples sorts the samples by their distance from its centre. medianOfAllBins then reduces the
 * bins to calibration points, checkCalibration() fits them, and checkCalibration(chunkList)
 * compares raw with calibrated magnitudes and sets the verdict.
 */
#include "core/parse/AccelCalibration.h"

#include <cstdlib>
#include <sstream>

#include "base/Log.h"
#include "core/parse/DataChunks/AccelDataChunkList.h"
#include "core/parse/OrientationMagnitudeTracker.h"
#include "core/parse/Utilities.h"

namespace kiv {

namespace {

constexpr std::uint16_t kCentre8Bit = 128;
constexpr std::uint16_t kNominalRadius8Bit = 64;
constexpr std::uint16_t kMaxCode8Bit = 253;
constexpr std::uint16_t kCentre10Bit = 512;
constexpr std::uint16_t kNominalRadius10Bit = 128;
constexpr std::uint16_t kMaxCode10Bit = 1023;

// Magnitude bands around 1 g, open at both ends, as single-precision limits.
struct Band {
    float low;
    float high;
};
constexpr std::array<Band, 3> kBands{{{0.9f, 1.1f}, {0.95f, 1.05f}, {0.98f, 1.02f}}};
// Position in kBands of the band the verdict rests on; it must follow if the bands are reordered.
constexpr std::size_t kFivePercentBand = 1;

// Positions first, middle and last of a container of `size` entries.
std::array<std::size_t, 3> outerAndMiddle(std::size_t size) { return {0, size / 2, size - 1}; }

// Walks to the entry step by step, so `position` must be below the map's size. `key` points into
// the map and is valid as long as the entry is.
template <typename Map>
const typename Map::mapped_type& entryAt(const Map& map, std::size_t position, const typename Map::key_type*& key)
{
    auto it = map.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(position));
    key = &it->first;
    return it->second;
}

template <typename T, std::size_t N>
std::string joined(const std::array<T, N>& values)
{
    std::ostringstream out;
    for (std::size_t i = 0; i < N; ++i)
        out << (i ? " " : "") << values[i];
    return out.str();
}

}  // namespace

// Files a sample under the axis on which it lies furthest from the centre, keyed by its other two
// values. With centre 128, the sample 190, 130, 120 deviates by 62, 2 and -8, so 190 goes to
// posX[130][120].
void binDominantAxis(const std::array<std::uint16_t, 3>& sample, const std::array<std::uint16_t, 3>& centre,
                     AccelCalibration::Bin& negX, AccelCalibration::Bin& posX, AccelCalibration::Bin& negY,
                     AccelCalibration::Bin& posY, AccelCalibration::Bin& negZ, AccelCalibration::Bin& posZ)
{
    const int dx = int{sample[0]} - centre[0];
    const int dy = int{sample[1]} - centre[1];
    const int dz = int{sample[2]} - centre[2];
    const int ax = std::abs(dx), ay = std::abs(dy), az = std::abs(dz);
    const auto [x, y, z] = sample;
    // Ties go to x before y and y before z, so a sample lands in exactly one bin; one right at the
    // centre goes to posX.
    if (ax >= ay && ax >= az)
        (dx < 0 ? negX : posX)[y][z].push_back(x);
    else if (ay > ax && ay >= az)
        (dy < 0 ? negY : posY)[z][x].push_back(y);
    else
        (dz < 0 ? negZ : posZ)[x][y].push_back(z);
}

// Takes up to nine points from a bin: the first, middle and last outer key, and for each the
// first, middle and last inner key. This spreads the points over the bin's whole range instead of
// crowding them where samples are frequent. Small maps repeat positions (one entry gives 0, 0, 0),
// so the list can hold equal points.
std::list<CalibrationPoint> selectBinPoints(const AccelCalibration::Bin& bin, AccelCalibration::BinAxis axis)
{
    std::list<CalibrationPoint> points;
    if (bin.empty())
        return points;
    for (std::size_t outer : outerAndMiddle(bin.size())) {
        const std::uint16_t* firstKey = nullptr;
        const auto& inner = entryAt(bin, outer, firstKey);
        if (inner.empty())
            continue;
        for (std::size_t position : outerAndMiddle(inner.size())) {
            const std::uint16_t* secondKey = nullptr;
            const auto& values = entryAt(inner, position, secondKey);
            if (values.empty())
                continue;
            std::uint32_t sum = 0;
            for (std::uint16_t v : values)
                sum += v;
            // A mean, despite the names of the medianOf methods that use it, with the fraction
            // dropped: 190 and 191 give 190.
            const auto mean = static_cast<std::uint16_t>(sum / values.size());
            // x bins are keyed y, z; y bins z, x; z bins x, y.
            switch (axis) {
            case AccelCalibration::BinAxis::X: points.push_back({mean, *firstKey, *secondKey}); break;
            case AccelCalibration::BinAxis::Y: points.push_back({*secondKey, mean, *firstKey}); break;
            case AccelCalibration::BinAxis::Z: points.push_back({*firstKey, *secondKey, mean}); break;
            }
        }
    }
    return points;
}

// Any width other than 10 bits gets the 8-bit scale. resetFit has to come last, since it copies
// the centre and nominal radius set here.
void AccelCalibration::setScale(std::int32_t bitsPerAxis)
{
    const bool tenBit = bitsPerAxis == 10;
    const std::uint16_t c = tenBit ? kCentre10Bit : kCentre8Bit;
    centre = {c, c, c};
    nominalRadius = tenBit ? kNominalRadius10Bit : kNominalRadius8Bit;
    maxCode = tenBit ? kMaxCode10Bit : kMaxCode8Bit;
    calibrationPoints.clear();
    calibrationPointCount = 0;
    resetFit();
}

// Back to a calibration that changes nothing: offset 0 and gain 1 on each axis.
void AccelCalibration::resetFit()
{
    fittedCentre = centre;
    fittedRadius = {nominalRadius, nominalRadius, nominalRadius};
    offset = {0, 0, 0};
    gain = {1.0f, 1.0f, 1.0f};
    fitted_ = false;
}

void AccelCalibration::addSamples(const AccelDataChunkList& chunkList)
{
    for (const auto& chunk : chunkList.chunks) {
        // The kind test is what makes the static_cast below valid. Each compressed chunk
        // contributes one sample, its reference sample.
        if (!chunk || chunk->kind != AccelChunk::kCompressed)
            continue;
        const auto& compressed = static_cast<const AccelChunk_Compressed&>(*chunk);
        binDominantAxis(compressed.referenceSample, centre, binNegX, binPosX, binNegY, binPosY, binNegZ, binPosZ);
    }
}

void AccelCalibration::medianOfBin(const Bin& bin, BinAxis axis)
{
    for (const auto& point : selectBinPoints(bin, axis))
        calibrationPoints.insert(point);
    calibrationPointCount = calibrationPoints.size();
}

void AccelCalibration::medianOfAllBins()
{
    // Six bins of at most nine points each bring in up to 54 points.
    medianOfBin(binNegX, BinAxis::X);
    medianOfBin(binPosX, BinAxis::X);
    medianOfBin(binNegY, BinAxis::Y);
    medianOfBin(binPosY, BinAxis::Y);
    medianOfBin(binNegZ, BinAxis::Z);
    medianOfBin(binPosZ, BinAxis::Z);
}

void AccelCalibration::checkCalibration()
{
    // Reset first, so that a failed fit leaves the neutral values and not those of an earlier fit.
    resetFit();
    const auto fit = fitAxisAlignedEllipsoid(calibrationPoints);
    if (!fit) {
        KIVLOG(INFO) << "Calibration not possible from " << calibrationPoints.size() << " points";
        return;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        // Offset and gain come from the rounded values. With centre 128 and nominal radius 64, a
        // fitted centre of 130.6 becomes 131, offset 3, and a radius of 66.4 becomes 66, gain
        // 1.03125.
        fittedRadius[i] = static_cast<std::uint16_t>(roundHalfAwayFromZero(fit->radius[i]));
        fittedCentre[i] = static_cast<std::uint16_t>(roundHalfAwayFromZero(fit->centre[i]));
        offset[i] = static_cast<std::int16_t>(int{fittedCentre[i]} - int{centre[i]});
        gain[i] = static_cast<float>(fittedRadius[i]) / static_cast<float>(nominalRadius);
    }
    // A radius that rounds to nothing would divide every sample by zero.
    fitted_ = fittedRadius[0] > 0 && fittedRadius[1] > 0 && fittedRadius[2] > 0;
    // One unusable axis discards all three, so fitted and nominal values are never mixed.
    if (!fitted_)
        resetFit();
}

ChunkCalibration AccelCalibration::chunkCalibration() const
{
    ChunkCalibration c;
    c.centre = centre;
    c.offset = offset;
    c.gain = gain;
    c.maxCode = maxCode;
    return c;
}

void AccelCalibration::checkCalibration(const AccelDataChunkList& chunkList)
{
    KIVLOG(INFO) << "Offsets " << joined(offset);
    KIVLOG(INFO) << "Gains " << joined(gain);

    const ChunkCalibration calibration = chunkCalibration();
    // Slots 0 to 2 count the raw samples per band, slots 3 to 5 the calibrated ones;
    // bandPercentages has the same layout.
    std::array<std::uint32_t, 6> counts{};
    std::uint32_t chunksCounted = 0;
    for (const auto& chunk : chunkList.chunks) {
        if (!chunk || chunk->kind != AccelChunk::kCompressed)
            continue;
        const AccelSample raw = static_cast<const AccelChunk_Compressed&>(*chunk).referenceSample;
        const AccelSample calibrated{calibration.apply(raw[0], 0), calibration.apply(raw[1], 1),
                                     calibration.apply(raw[2], 2)};
        OrientationMagnitudeTracker tracker;
        tracker.range = chunkList.settings.rangeG;
        tracker.fullScale = chunkList.settings.fullScale();
        ++chunksCounted;
        std::size_t stage = 0;
        // The order matters: `stage` is 0 for raw and 1 for calibrated, and selects the half of
        // `counts`.
        for (const AccelSample& sample : {raw, calibrated}) {
            tracker.addSample(sample);
            const float m = tracker.magnitude;
            // The bands nest, so one magnitude can count several times: 1.01 falls in all three,
            // 1.04 in the first two, 1.07 only in the first.
            for (std::size_t b = 0; b < kBands.size(); ++b)
                if (kBands[b].low < m && m < kBands[b].high)
                    ++counts[stage * kBands.size() + b];
            ++stage;
        }
    }
    for (std::size_t i = 0; i < counts.size(); ++i)
        bandPercentages[i] = chunksCounted == 0 ? 0.0f
                                                : static_cast<float>(counts[i]) * 100.0f / static_cast<float>(chunksCounted);
    const float before = bandPercentages[kFivePercentBand];
    const float after = bandPercentages[kBands.size() + kFivePercentBand];
    // The share within 5% of 1 g must rise strictly, so equal shares are no improvement; nor is
    // anything without a fit or without compressed chunks.
    calibrationVerdict = fitted_ && chunksCounted > 0 && before < after ? kVerdictImproved : kVerdictNotImproved;

    static constexpr std::array<const char*, 3> kBandNames{"In 10% band: original ", "In 5% band: original ",
                                                           "In 2% band: original "};
    for (std::size_t b = 0; b < kBands.size(); ++b)
        KIVLOG(INFO) << kBandNames[b] << bandPercentages[b] << "% calibrated " << bandPercentages[kBands.size() + b]
                     << "%";
}

}  // namespace kiv
