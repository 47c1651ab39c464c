#pragma once
// Per-axis offsets and gains of a recording's accelerometer, estimated from the stretches the
// logger stored as repetition runs (the logger lay still, so each should read 1 g), and the check
// whether applying them brings more of those samples close to 1 g.

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <set>

#include "core/parse/DataChunks/ChunkCalibration.h"
#include "core/parse/EllipsoidFit.h"

namespace kiv {

class AccelDataChunkList;

class AccelCalibration {
public:
    static constexpr std::int32_t kVerdictImproved = 1;
    static constexpr std::int32_t kVerdictNotImproved = 2;

    // Still samples of one gravity axis: two keys (the other axes' codes) to the list of the
    // dominant axis' codes.
    using Bin = std::map<std::uint16_t, std::map<std::uint16_t, std::list<std::uint16_t>>>;
    enum class BinAxis { X = 0, Y = 1, Z = 2 };

    // Scale of the chunk list's samples: 8 or 10 bits per axis. Also empties the points.
    void setScale(std::int32_t bitsPerAxis);
    void addSamples(const AccelDataChunkList& chunkList);
    void medianOfBin(const Bin& bin, BinAxis axis);
    // The ellipsoid fit over `calibrationPoints`; leaves the uncalibrated values when the points
    // cannot determine one.
    void checkCalibration();
    void checkCalibration(const AccelDataChunkList& chunkList);
    // Bins in the order the validation asks for their points: -x, +x, -y, +y, -z, +z.
    void medianOfAllBins();

    std::uint16_t calibrate(std::uint16_t value, int axis) const { return chunkCalibration().apply(value, axis); }
    // What a chunk applies to its samples.
    ChunkCalibration chunkCalibration() const;
    bool isFitted() const { return fitted_; }

    std::array<std::uint16_t, 3> centre{128, 128, 128};
    std::uint16_t nominalRadius = 64;
    std::array<std::int16_t, 3> offset{0, 0, 0};
    std::array<float, 3> gain{1.0f, 1.0f, 1.0f};
    std::array<std::uint16_t, 3> fittedRadius{64, 64, 64};
    std::array<std::uint16_t, 3> fittedCentre{128, 128, 128};
    std::uint16_t maxCode = 253;
    Bin binNegZ, binPosZ, binNegX, binPosX, binNegY, binPosY;
    std::array<float, 6> bandPercentages{};
    std::set<CalibrationPoint> calibrationPoints;
    std::size_t calibrationPointCount = 0;
    std::int32_t calibrationVerdict = 0;

private:
    void resetFit();

    bool fitted_ = false;
};

// Sorts a triplet into the bin of the axis with the largest deviation from `centre` (ties go to x,
// then y; a deviation of 0 counts as positive): shared by the accelerometer and magnetometer fits.
void binDominantAxis(const std::array<std::uint16_t, 3>& sample, const std::array<std::uint16_t, 3>& centre,
                     AccelCalibration::Bin& negX, AccelCalibration::Bin& posX, AccelCalibration::Bin& negY,
                     AccelCalibration::Bin& posY, AccelCalibration::Bin& negZ, AccelCalibration::Bin& posZ);

// Up to nine points of a bin: the first, middle and last entry at each key level, each the
// truncated mean of its list on the dominant axis and the keys on the others. Returns the points
// in the order taken (duplicates included).
std::list<CalibrationPoint> selectBinPoints(const AccelCalibration::Bin& bin, AccelCalibration::BinAxis axis);

}  // namespace kiv
