#include "core/parse/DataChunks/AccelChunk_Uncompressed.h"

#include <cstdlib>

namespace kiv {

namespace {
// Differences of one code are the sensor's own noise.
constexpr int kNoiseStep = 2;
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
    std::uint64_t total[3] = {0, 0, 0};
    std::uint32_t sum[3] = {0, 0, 0};
    std::uint32_t sumOver1[3] = {0, 0, 0};
    const std::uint16_t* s = samples.data();
    for (std::uint32_t i = 0; i < count; ++i, s += 3) {
        for (int axis = 0; axis < 3; ++axis) {
            total[axis] += s[axis];
            if (i == 0)
                continue;
            const auto d = static_cast<std::uint32_t>(std::abs(int{s[axis]} - int{s[axis - 3]}));
            sum[axis] += d;
            sumOver1[axis] += d >= kNoiseStep ? d : 0;
        }
    }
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
