#include "core/parse/DataChunks/AccelChunk_Uncompressed.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace kiv {

namespace {
// Differences of one code are the sensor's own noise.
constexpr std::uint32_t kNoiseStep = 2;

struct AxisSums {
    std::uint64_t total[3] = {0, 0, 0};
    // Of |code - code of the sample before|, and of those steps beyond the noise.
    std::uint32_t steps[3] = {0, 0, 0};
    std::uint32_t stepsOverNoise[3] = {0, 0, 0};
};

std::uint32_t stepBetween(std::uint32_t a, std::uint32_t b) { return a > b ? a - b : b - a; }

// Sums of `count` samples (x, y, z each). The values are walked in blocks of a few whole
// samples, each place in the block summed on its own, so that a block is one plain
// computation over many values at a time; the places are added up per axis at the end.
AxisSums sumAxes(const std::uint16_t* v, std::size_t count)
{
    AxisSums r;
    if (count == 0)
        return r;
    constexpr std::size_t kPlaces = 24;  // whole samples
    // A place adds at most 65,535 a block to its 32-bit total: it is emptied before it can wrap.
    constexpr std::size_t kBlocksBetweenTotals = std::size_t{1} << 16;
    std::uint32_t steps[kPlaces] = {};
    std::uint32_t over[kPlaces] = {};
    const std::size_t values = 3 * count;
    const std::size_t wholeBlocksEnd = values - (values - 3) % kPlaces;
    std::size_t j = 3;  // each value against the same axis one sample before
    while (j < wholeBlocksEnd) {
        const std::size_t end = std::min(wholeBlocksEnd, j + kPlaces * kBlocksBetweenTotals);
        std::uint32_t total[kPlaces] = {};
        for (; j < end; j += kPlaces)
            for (std::size_t t = 0; t < kPlaces; ++t) {
                const std::uint32_t d = stepBetween(v[j + t], v[j + t - 3]);
                total[t] += v[j + t];
                steps[t] += d;
                over[t] += d >= kNoiseStep ? d : 0;
            }
        for (std::size_t t = 0; t < kPlaces; ++t)
            r.total[t % 3] += total[t];
    }
    for (std::size_t t = 0; t < kPlaces; ++t) {
        r.steps[t % 3] += steps[t];
        r.stepsOverNoise[t % 3] += over[t];
    }
    for (; j < values; ++j) {
        const std::uint32_t d = stepBetween(v[j], v[j - 3]);
        r.total[j % 3] += v[j];
        r.steps[j % 3] += d;
        r.stepsOverNoise[j % 3] += d >= kNoiseStep ? d : 0;
    }
    for (std::size_t axis = 0; axis < 3; ++axis)
        r.total[axis] += v[axis];
    return r;
}
}  // namespace

void AccelChunk_Uncompressed::clear()
{
    AccelChunk::clear();
    postureTransitions.clear();
    analysisMarksB.clear();
}

void AccelChunk_Uncompressed::removeLastSamples(std::uint32_t count)
{
    const std::size_t keep = count >= getSampleCount() ? 0 : samples.size() - 3 * static_cast<std::size_t>(count);
    samples.resize(keep);
}

void AccelChunk_Uncompressed::copyRange(const AccelChunk& source, std::uint32_t firstSample, std::uint32_t lastSample)
{
    const auto* src = dynamic_cast<const AccelChunk_Uncompressed*>(&source);
    if (src == nullptr || src->samples.empty() || firstSample < src->startSample || lastSample < firstSample ||
        lastSample > src->lastSample())
        throw InvalidChunkCopy();
    // Everything but the samples is taken over field by field: a selection of a few seconds
    // out of a day-long chunk copies those seconds, not the day.
    std::vector<std::uint32_t> ownEnds = std::move(sectorEnds);
    std::vector<std::uint32_t> ownIndices = std::move(sectorIndices);
    AccelChunk::operator=(*src);
    sectorEnds = std::move(ownEnds);
    sectorIndices = std::move(ownIndices);
    referenceSample = src->referenceSample;
    prevCompressedSample = src->prevCompressedSample;
    nextCompressedSample = src->nextCompressedSample;
    prevCompressedPitch = src->prevCompressedPitch;
    nextCompressedPitch = src->nextCompressedPitch;
    prevCompressedRoll = src->prevCompressedRoll;
    nextCompressedRoll = src->nextCompressedRoll;
    sampleRate = src->sampleRate;
    postureTransitions = src->postureTransitions;
    analysisMarksB = src->analysisMarksB;
    const std::size_t from = 3 * static_cast<std::size_t>(firstSample - src->startSample);
    const std::size_t to = 3 * (static_cast<std::size_t>(lastSample - src->startSample) + 1);
    samples.assign(src->samples.begin() + static_cast<std::ptrdiff_t>(from),
                   src->samples.begin() + static_cast<std::ptrdiff_t>(to));
    startSample = firstSample;
}

void AccelChunk_Uncompressed::computeStatistics(const AccelSectionSettings& settings)
{
    sampleRate = settings.sampleRate;
    absSumDiffX = absSumDiffY = absSumDiffZ = 0;
    absSumDiffOver1X = absSumDiffOver1Y = absSumDiffOver1Z = 0;
    durationSeconds = 1.0f;
    const std::uint32_t count = getSampleCount();
    const AxisSums sums = sumAxes(samples.data(), count);
    const auto& total = sums.total;
    const auto& sum = sums.steps;
    const auto& sumOver1 = sums.stepsOverNoise;
    if (settings.axes == 3) {
        if (settings.sampleRate != 0)
            durationSeconds = static_cast<float>(count) / static_cast<float>(settings.sampleRate);
        absSumDiffX = sum[0];
        absSumDiffY = sum[1];
        absSumDiffZ = sum[2];
        absSumDiffOver1X = sumOver1[0];
        absSumDiffOver1Y = sumOver1[1];
        absSumDiffOver1Z = sumOver1[2];
    }
    if (count > 0)
        for (int axis = 0; axis < 3; ++axis)
            referenceSample[axis] = static_cast<std::uint16_t>(total[axis] / count);
    setOrientationFrom(referenceSample, settings);
}

void AccelChunk_Uncompressed::calibrate(const ChunkCalibration& calibration, const AccelSectionSettings& settings)
{
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = calibration.apply(samples[i], static_cast<int>(i % 3));
    computeStatistics(settings);
}

void AccelChunk_Uncompressed::flipAxes(int a, int b, const AccelSectionSettings& settings)
{
    const std::uint16_t m = settings.maxCode();
    for (std::size_t i = 0; i + 2 < samples.size(); i += 3) {
        samples[i + a] = static_cast<std::uint16_t>(m - samples[i + a]);
        samples[i + b] = static_cast<std::uint16_t>(m - samples[i + b]);
    }
    referenceSample[a] = static_cast<std::uint16_t>(m - referenceSample[a]);
    referenceSample[b] = static_cast<std::uint16_t>(m - referenceSample[b]);
    setOrientationFrom(referenceSample, settings);
}

void AccelChunk_Uncompressed::flipXY(const AccelSectionSettings& settings) { flipAxes(0, 1, settings); }
void AccelChunk_Uncompressed::flipYZ(const AccelSectionSettings& settings) { flipAxes(1, 2, settings); }

}  // namespace kiv
