#include "core/parse/EllipsoidFit.h"

#include <cmath>
#include <complex>

#include <Eigen/Dense>
#include <Eigen/Eigenvalues>
#include <Eigen/SVD>

namespace kiv {

namespace {

// The axis-aligned form has six unknowns: fewer points leave it undetermined.
constexpr std::size_t kUnknowns = 6;

// The systems here are 6 by 6 and 3 by 3, which the divide-and-conquer SVD hands to this one
// below 16 columns anyway; compiled for it alone, the file takes half the time to build.
template <typename Matrix, typename Vector>
Eigen::VectorXd solveBySvd(const Matrix& a, const Vector& b)
{
    Eigen::JacobiSVD<Eigen::MatrixXd> svd(a, Eigen::ComputeFullU | Eigen::ComputeFullV);
    return svd.solve(b);
}

}  // namespace

std::optional<EllipsoidFitResult> fitAxisAlignedEllipsoid(const std::set<CalibrationPoint>& points)
{
    const auto n = static_cast<Eigen::Index>(points.size());
    if (points.size() < kUnknowns)
        return std::nullopt;

    // Rows x^2 + y^2 - 2z^2, x^2 + z^2 - 2y^2, 2x, 2y, 2z, 1 against x^2 + y^2 + z^2.
    Eigen::MatrixXd design(n, 6);
    Eigen::VectorXd squares(n);
    Eigen::Index row = 0;
    for (const auto& p : points) {
        const double x = p[0], y = p[1], z = p[2];
        design.row(row) << x * x + y * y - 2 * z * z, x * x + z * z - 2 * y * y, 2 * x, 2 * y, 2 * z, 1.0;
        squares(row) = x * x + y * y + z * z;
        ++row;
    }
    const Eigen::MatrixXd normal = design.transpose() * design;
    Eigen::FullPivLU<Eigen::MatrixXd> rankCheck(normal);
    if (rankCheck.rank() < static_cast<Eigen::Index>(kUnknowns))
        return std::nullopt;
    const Eigen::VectorXd u = solveBySvd(normal, design.transpose() * squares);

    std::array<double, 10> a{};
    a[0] = u(0) + u(1) - 1;
    a[1] = u(0) - 2 * u(1) - 1;
    a[2] = u(1) - 2 * u(0) - 1;
    for (int i = 0; i < 4; ++i)
        a[6 + i] = u(2 + i);

    Eigen::Matrix4d quadric;
    quadric << a[0], a[3], a[4], a[6],
               a[3], a[1], a[5], a[7],
               a[4], a[5], a[2], a[8],
               a[6], a[7], a[8], a[9];
    const Eigen::MatrixXd upper = quadric.topLeftCorner<3, 3>();
    const Eigen::Vector3d centre = -solveBySvd(upper, Eigen::Vector3d(a[6], a[7], a[8]));

    Eigen::Matrix4d translation = Eigen::Matrix4d::Identity();
    translation.block<1, 3>(3, 0) = centre.transpose();
    const Eigen::Matrix4d moved = translation * quadric * translation.transpose();
    if (moved(3, 3) == 0.0)
        return std::nullopt;
    const Eigen::Matrix3d shape = moved.topLeftCorner<3, 3>() / -moved(3, 3);
    Eigen::EigenSolver<Eigen::Matrix3d> eigen(shape);
    if (eigen.info() != Eigen::Success)
        return std::nullopt;

    EllipsoidFitResult result;
    for (int i = 0; i < 3; ++i) {
        const std::complex<double> lambda = eigen.eigenvalues()(i);
        const double magnitude = std::abs(lambda);
        // A negative or vanishing axis is a hyperboloid or a plane, not a calibration.
        if (!(magnitude > 0.0) || lambda.real() < 0.0)
            return std::nullopt;
        result.radius[static_cast<std::size_t>(i)] = std::sqrt(1.0 / magnitude);
        result.centre[static_cast<std::size_t>(i)] = centre(i);
    }
    for (int i = 0; i < 3; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (!std::isfinite(result.radius[k]) || !std::isfinite(result.centre[k]) || result.centre[k] < 0.0 ||
            result.centre[k] > 65535.0 || result.radius[k] > 65535.0)
            return std::nullopt;
    }
    return result;
}

}  // namespace kiv
