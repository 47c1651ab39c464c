#pragma once
// Per-axis correction that sample chunks apply to their raw codes: the fits of the
// accelerometer and magnetometer calibrations both hand their result over in this form.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace kiv {

struct ChunkCalibration {
    std::array<std::uint16_t, 3> centre{128, 128, 128};
    std::array<std::int16_t, 3> offset{0, 0, 0};
    std::array<float, 3> gain{1.0f, 1.0f, 1.0f};
    std::uint16_t maxCode = 253;

    // clamp(centre + round((v - offset - centre) / gain), 1, maxCode), rounding half away from zero.
    std::uint16_t apply(std::uint16_t v, int axis) const
    {
        const int difference = int{v} - offset[axis] - centre[axis];
        float scaled = static_cast<float>(difference) / gain[axis];
        if (std::isnan(scaled))  // a zero gain on a zero difference
            scaled = 0.0f;
        const double code = centre[axis] + static_cast<double>(std::round(scaled));
        return static_cast<std::uint16_t>(std::clamp(code, 1.0, static_cast<double>(std::max<std::uint16_t>(maxCode, 1))));
    }
};

}  // namespace kiv
