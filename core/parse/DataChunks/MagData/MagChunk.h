#pragma once
// A stretch of magnetometer triplets that follows the accelerometer's repetition runs.

#include <cstdint>
#include <vector>

#include "core/parse/AccelSample.h"
#include "core/parse/DataChunks/ChunkCalibration.h"

namespace kiv {

class MagChunk {
public:
    static constexpr std::uint32_t kUncompressed = 0;
    static constexpr std::uint32_t kCompressed = 1;
    // Magnetometer codes are 10-bit; this is the code of zero field.
    static constexpr int kCentreCode = 512;

    explicit MagChunk(std::uint32_t kind) : kind(kind) {}
    virtual ~MagChunk() = default;
    MagChunk(const MagChunk&) = delete;
    MagChunk& operator=(const MagChunk&) = delete;

    virtual void appendValues(const std::vector<std::uint16_t>& values, std::size_t first, std::size_t last);
    virtual void appendVector(const std::vector<std::uint16_t>& values);
    virtual std::uint32_t getSampleCount() const = 0;
    virtual void splitAxes(std::vector<std::uint16_t>& x, std::vector<std::uint16_t>& y,
                           std::vector<std::uint16_t>& z) const;
    virtual void calibrate(const ChunkCalibration& calibration) = 0;
    virtual void computeHeading(const std::vector<float>& elevationX, const std::vector<float>& rotationX,
                                const std::vector<float>& elevationZ, const std::vector<float>& rotationZ,
                                const std::vector<float>& rotationY, std::uint32_t window);

    // Takes the last triplet (and its heading) off the chunk; zeros when it holds none.
    AccelSample takeLastTriplet();
    bool isCompressed() const { return kind == kCompressed; }

    std::uint32_t kind;
    std::vector<float> headings;
    std::vector<std::uint16_t> samples;
    std::uint32_t startSample = 0;
    std::vector<std::uint32_t> excludedFirsts;
    std::vector<std::uint32_t> excludedLasts;
};

}  // namespace kiv
