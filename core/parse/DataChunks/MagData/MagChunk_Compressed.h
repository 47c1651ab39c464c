#pragma once
// Magnetometer records (X, Y, Z, 0, 0, run) standing for run + 1 samples, where the
// accelerometer stored a repetition run.

#include "core/parse/DataChunks/MagData/MagChunk.h"

namespace kiv {

class MagChunk_Compressed : public MagChunk {
public:
    static constexpr std::size_t kRecordValues = 6;
    static constexpr std::uint32_t kMaxRecordRun = 0xFFFF;

    MagChunk_Compressed() : MagChunk(kCompressed) {}

    void appendValues(const std::vector<std::uint16_t>& values, std::size_t first, std::size_t last) override;
    void appendVector(const std::vector<std::uint16_t>& values) override;
    std::uint32_t getSampleCount() const override { return totalSamples; }
    void calibrate(const ChunkCalibration&) override {}

    // Appends a record standing for `count` (at least 1) copies of `sample`.
    void appendRun(const AccelSample& sample, std::uint32_t count);
    // Further repetitions of the last record's sample; a full 16-bit run continues in a new record.
    void addToLastRun(std::uint32_t repetitions);
    bool hasRecords() const { return samples.size() >= kRecordValues; }

    std::uint32_t totalSamples = 0;
};

}  // namespace kiv
