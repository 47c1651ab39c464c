#pragma once
// A time-ordered stretch of a recording's accelerometer samples, with the statistics
// that analysis and exports read. Two kinds: sample by sample, or records of repetition runs.

#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "core/parse/AccelSample.h"
#include "core/parse/AccelSectionSettings.h"
#include "core/parse/DataChunks/ChunkCalibration.h"
#include "core/parse/DataChunks/ChunkOrientation.h"

namespace kiv {

class AccelChunk {
public:
    static constexpr std::uint32_t kUncompressed = 0;
    static constexpr std::uint32_t kCompressed = 1;

    class InvalidChunkCopy : public std::runtime_error {
    public:
        InvalidChunkCopy() : std::runtime_error("Invalid chunk copy") {}
    };

    // Which of the x, y and z columns a caller wants.
    using AxisSelection = std::array<bool, 3>;

    explicit AccelChunk(std::uint32_t kind) : kind(kind) {}
    virtual ~AccelChunk() = default;

    virtual std::uint32_t getReducedRunCount() const { return 0; }
    virtual std::uint32_t getSampleCount() const = 0;
    virtual void clear();
    virtual void appendValues(const std::vector<std::uint16_t>& values, std::size_t first, std::size_t last);
    virtual void appendVector(const std::vector<std::uint16_t>& values);
    virtual void copyRange(const AccelChunk& source, std::uint32_t firstSample, std::uint32_t lastSample) = 0;
    virtual void computeStatistics(const AccelSectionSettings& settings) = 0;
    virtual void calibrate(const ChunkCalibration& calibration, const AccelSectionSettings& settings) = 0;
    virtual void flipXY(const AccelSectionSettings& settings) = 0;
    virtual void flipYZ(const AccelSectionSettings& settings) = 0;

    // Every sample of the chunk in order, runs expanded.
    virtual std::vector<std::uint16_t> expandedSamples() const = 0;
    void getChannels(const AxisSelection& wanted, std::vector<std::uint16_t>& x, std::vector<std::uint16_t>& y,
                     std::vector<std::uint16_t>& z) const;
    void getSmoothedChannels(const AxisSelection& wanted, std::vector<std::uint16_t>& x,
                             std::vector<std::uint16_t>& y, std::vector<std::uint16_t>& z) const;
    // Last sample index within the recording; startSample for an empty chunk.
    std::uint32_t lastSample() const;
    bool isCompressed() const { return kind == kCompressed; }

    std::uint32_t kind;
    std::uint32_t startSample = 0;
    ChunkOrientation orientation;
    std::uint32_t absSumDiffX = 0;
    std::uint32_t absSumDiffY = 0;
    std::uint32_t absSumDiffZ = 0;
    std::uint32_t absSumDiffOver1X = 0;
    std::uint32_t absSumDiffOver1Y = 0;
    std::uint32_t absSumDiffOver1Z = 0;
    float durationSeconds = 1.0f;
    std::vector<std::uint32_t> sectorEnds;
    std::vector<std::uint32_t> sectorIndices;
    bool containsInvalidData = false;
    // Written by validation: kStateNonWear marks a chunk inside an invalid still episode; the
    // flags record that the chunk's samples were mirrored or re-aligned.
    static constexpr std::int32_t kStateNonWear = 3;
    std::int32_t state = 0;
    bool inverted = false;
    bool aligned = false;

protected:
    AccelChunk(const AccelChunk&) = default;
    AccelChunk& operator=(const AccelChunk&) = default;

    // The chunk's triplets (`samples`) or records (`rawRecords`), for the plain appends.
    virtual std::vector<std::uint16_t>& data() = 0;
    void setOrientationFrom(const AccelSample& reference, const AccelSectionSettings& settings);
    virtual std::uint32_t smoothingHalfWindow() const { return AccelSectionSettings::kDefaultSampleRate; }
};

}  // namespace kiv
