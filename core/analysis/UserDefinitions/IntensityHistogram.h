#pragma once
// Movement intensity of one quarter hour in eleven bins.

#include <array>

namespace kiv {

struct IntensityHistogram {
    std::array<float, 11> values{};
    std::array<float, 11> upperEdges{50, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000};
};

}  // namespace kiv
