/*
 * Keeps samples in one flat vector of 16-bit codes, so sample i starts at offset 3 * i. The vector
 * is public and the list builder appends to it directly, bypassing appendSample(); its length has
 * to stay a multiple of three for the indexing to hold.
 */
#pragma once
// A stretch of samples kept one by one, (x, y, z) per sample.

#include <map>

#include "core/parse/DataChunks/AccelChunk.h"
#include "core/parse/DataChunks/PostureTransition.h"

namespace kiv {

class AccelChunk_Uncompressed : public AccelChunk {
public:
    AccelChunk_Uncompressed() : AccelChunk(kUncompressed) {}
    AccelChunk_Uncompressed(const AccelChunk_Uncompressed&) = default;
    AccelChunk_Uncompressed& operator=(const AccelChunk_Uncompressed&) = default;

    // An incomplete trailing triple is not counted: 7 values give 2 samples.
    std::uint32_t getSampleCount() const override { return static_cast<std::uint32_t>(samples.size() / 3); }
    void clear() override;
    void copyRange(const AccelChunk& source, std::uint32_t firstSample, std::uint32_t lastSample) override;
    void computeStatistics(const AccelSectionSettings& settings) override;
    void calibrate(const ChunkCalibration& calibration, const AccelSectionSettings& settings) override;
    void flipXY(const AccelSectionSettings& settings) override;
    void flipYZ(const AccelSectionSettings& settings) override;
    std::vector<std::uint16_t> expandedSamples() const override { return samples; }

    // No bounds check: i must be below getSampleCount().
    AccelSample sampleAt(std::uint32_t i) const { return {samples[3 * i], samples[3 * i + 1], samples[3 * i + 2]}; }
    void appendSample(const AccelSample& s) { samples.insert(samples.end(), s.begin(), s.end()); }
    void removeLastSamples(std::uint32_t count);

    std::vector<std::uint16_t> samples;
    AccelSample referenceSample{};
    // Taken from the compressed chunks on either side by AccelDataChunkList::linkNeighbours(),
    // which leaves these fields alone when one of the two is missing.
    AccelSample prevCompressedSample{};
    AccelSample nextCompressedSample{};
    double prevCompressedPitch = 0.0;
    double nextCompressedPitch = 0.0;
    double prevCompressedRoll = 0.0;
    double nextCompressedRoll = 0.0;
    std::uint32_t sampleRate = AccelSectionSettings::kDefaultSampleRate;
    // Filled and read by the analysis.
    std::map<std::uint32_t, PostureTransition> postureTransitions;
    std::map<std::uint32_t, std::uint32_t> analysisMarksB;

protected:
    std::vector<std::uint16_t>& data() override { return samples; }
    std::uint32_t smoothingHalfWindow() const override { return sampleRate; }

private:
    void flipAxes(int a, int b, const AccelSectionSettings& settings);
};

}  // namespace kiv
