#pragma once
// Least-squares fit of an axis-aligned ellipsoid to a set of raw triplets: the common step of the
// accelerometer and magnetometer calibrations.

#include <array>
#include <cstdint>
#include <optional>
#include <set>

namespace kiv {

using CalibrationPoint = std::array<std::uint16_t, 3>;

struct EllipsoidFitResult {
    std::array<double, 3> centre{};
    std::array<double, 3> radius{};
};

// Nothing when the points cannot determine an ellipsoid (too few of them, all in one plane, or a
// fit that is not an ellipsoid): the callers then keep their uncalibrated defaults.
std::optional<EllipsoidFitResult> fitAxisAlignedEllipsoid(const std::set<CalibrationPoint>& points);

}  // namespace kiv
