#pragma once
// Magnetometer triplets kept sample by sample; the calibration works on these and asks
// each for its tilt-compensated compass heading.

#include "core/parse/DataChunks/MagData/MagChunk.h"

namespace kiv {

class MagChunk_Uncompressed : public MagChunk {
public:
    MagChunk_Uncompressed() : MagChunk(kUncompressed) {}

    std::uint32_t getSampleCount() const override { return static_cast<std::uint32_t>(samples.size() / 3); }
    void splitAxes(std::vector<std::uint16_t>& x, std::vector<std::uint16_t>& y,
                   std::vector<std::uint16_t>& z) const override;
    void calibrate(const ChunkCalibration& calibration) override;
    // Angles are radians, one per sample; `window` is the sample rate.
    void computeHeading(const std::vector<float>& elevationX, const std::vector<float>& rotationX,
                        const std::vector<float>& elevationZ, const std::vector<float>& rotationZ,
                        const std::vector<float>& rotationY, std::uint32_t window) override;
};

}  // namespace kiv
