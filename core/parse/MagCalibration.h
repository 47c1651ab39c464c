#pragma once
// Calibration of a recording's magnetometer: stretches near saturation are excluded, the rest is
// binned by dominant axis, an axis-aligned ellipsoid is fitted to representative points, and once
// the chunks have applied the result the matching accelerometer tilt feeds their headings.

#include <array>
#include <cstdint>
#include <set>

#include "core/parse/AccelCalibration.h"
#include "core/parse/DataChunks/ChunkCalibration.h"
#include "core/parse/EllipsoidFit.h"

namespace kiv {

class AccelDataChunkList;
class MagChunk;
class MagDataChunkList;

class MagCalibration {
public:
    // Magnetometer codes outside this band are taken as saturated.
    static constexpr std::uint16_t kLowestPlausibleCode = 150;
    static constexpr std::uint16_t kHighestPlausibleCode = 800;

    void scanSampleRanges(MagDataChunkList& list);
    void selectInputSamples(const MagDataChunkList& list);
    // Offsets from the fitted centre and gains from its radii; when the points cannot determine an
    // ellipsoid, the scan's mid-range offsets and unit gains.
    void fitEllipsoid();
    void applyToChunks(MagDataChunkList& list, AccelDataChunkList& accel);

    ChunkCalibration chunkCalibration() const;
    bool isFitted() const { return fitted_; }

    std::array<std::uint16_t, 3> centre{512, 512, 512};
    std::uint16_t nominalRadius = 256;
    std::array<std::int16_t, 3> offset{0, 0, 0};
    std::array<float, 3> gain{1.0f, 1.0f, 1.0f};
    std::array<std::uint16_t, 3> fittedRadius{256, 256, 256};
    std::array<std::uint16_t, 3> fittedCentre{512, 512, 512};
    std::set<CalibrationPoint> calibrationPoints;
    std::size_t calibrationPointCount = 0;
    std::int32_t sampleFrequency = 20;
    std::uint32_t rangeMargin = 0;
    AccelCalibration::Bin binNegZ, binPosZ, binNegX, binPosX, binNegY, binPosY;
    std::array<std::int32_t, 3> scanOffset{0, 0, 0};
    std::uint16_t maxCode = 1023;
    // Set by the validation once the chunks have applied the fit.
    bool calibrated = false;

private:
    void scanChunk(MagChunk& chunk, std::array<std::uint16_t, 3>& minimum, std::array<std::uint16_t, 3>& maximum);
    void binSample(const std::array<std::uint16_t, 3>& sample);
    void addSelectedSamplesFromCVec(const AccelCalibration::Bin& bin, AccelCalibration::BinAxis axis);

    bool fitted_ = false;
};

}  // namespace kiv
