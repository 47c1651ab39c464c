#pragma once
// The lower quartile, median and upper quartile of a set of values, by linear interpolation
// between the closest ranks: with the n values sorted and counted from 0, the fraction p of them
// (0.25, 0.5, 0.75) lies at position p x (n - 1), and a position between two values takes the
// value that far between them. The median of an even count is thus the mean of the middle two,
// and one value is all three. Without values all three are 0.

#include <vector>

namespace kiv {

struct Quartiles {
    float lower = 0.0f;
    float median = 0.0f;
    float upper = 0.0f;
};

Quartiles quartilesOf(std::vector<float> values);

}  // namespace kiv
