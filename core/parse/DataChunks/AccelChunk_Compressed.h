#pragma once
// A stretch the logger stored as repetition runs: records (x, y, z, 0, 0, run), each
// standing for its sample and `run` repetitions. The statistics add a reduced form in
// which records within `tolerance` of the reference sample are merged.

#include "core/parse/DataChunks/AccelChunk.h"
#include "core/parse/DataChunks/SampleHistogram.h"

namespace kiv {

class AccelChunk_Compressed : public AccelChunk {
public:
    static constexpr std::size_t kRecordValues = 6;
    static constexpr std::size_t kRunIndex = 5;
    // The run of a record is stored in 16 bits; longer runs continue in a further record.
    static constexpr std::uint32_t kMaxRecordRun = 0xFFFF;

    static constexpr std::uint32_t kIdentical = 0;
    static constexpr std::uint32_t kNearlyIdentical = 1;
    static constexpr std::uint32_t kVarying = 2;

    class InvalidCompressedData : public std::runtime_error {
    public:
        InvalidCompressedData() : std::runtime_error("Invalid compressed data") {}
    };

    AccelChunk_Compressed() : AccelChunk(kCompressed) {}
    AccelChunk_Compressed(const AccelChunk_Compressed&) = default;
    AccelChunk_Compressed& operator=(const AccelChunk_Compressed&) = default;

    std::uint32_t getReducedRunCount() const override { return static_cast<std::uint32_t>(reducedRuns.size()); }
    std::uint32_t getSampleCount() const override { return totalSamples; }
    void clear() override;
    void appendValues(const std::vector<std::uint16_t>& values, std::size_t first, std::size_t last) override;
    void appendVector(const std::vector<std::uint16_t>& values) override;
    void copyRange(const AccelChunk& source, std::uint32_t firstSample, std::uint32_t lastSample) override;
    void computeStatistics(const AccelSectionSettings& settings) override;
    void calibrate(const ChunkCalibration& calibration, const AccelSectionSettings& settings) override;
    void flipXY(const AccelSectionSettings& settings) override;
    void flipYZ(const AccelSectionSettings& settings) override;
    std::vector<std::uint16_t> expandedSamples() const override { return getUncompressedSamples(); }

    std::vector<std::uint16_t> getUncompressedSamples() const;
    std::vector<std::uint32_t> getRecords() const;

    std::size_t recordCount() const { return rawRecords.size() / kRecordValues; }
    AccelSample recordSample(std::size_t i) const
    {
        return {rawRecords[kRecordValues * i], rawRecords[kRecordValues * i + 1], rawRecords[kRecordValues * i + 2]};
    }
    std::uint32_t recordRun(std::size_t i) const { return rawRecords[kRecordValues * i + kRunIndex]; }
    // Appends a record standing for `samples` (at least 1) copies of `sample`.
    void appendRun(const AccelSample& sample, std::uint32_t samples);
    // Further repetitions of the last or of the first record's sample.
    void addToLastRun(std::uint32_t repetitions);
    void addToFirstRun(std::uint32_t repetitions);
    // Appends whole records without the checks of appendVector (chunks being joined).
    void appendRecords(const std::vector<std::uint16_t>& records);

    std::vector<std::uint16_t> rawRecords;
    AccelSample referenceSample{};
    std::vector<std::uint16_t> reducedSamples;
    std::vector<std::uint32_t> reducedRuns;
    std::uint32_t tolerance = 1;
    bool joinCompPrev = false;
    bool joinCompNext = false;
    float varyingFraction = 0.0f;
    std::uint32_t totalSamples = 0;
    SampleHistogram histogram;
    std::uint32_t compressionType = kVarying;

protected:
    std::vector<std::uint16_t>& data() override { return rawRecords; }

private:
    std::uint64_t rawSampleTotal() const;
    void classifyRecords();
    void reduceAroundMode();
    void flipAxes(int a, int b, const AccelSectionSettings& settings);
};

}  // namespace kiv
