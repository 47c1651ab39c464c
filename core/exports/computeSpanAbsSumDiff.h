#pragma once
// AbsSumDiff of a span of a three-axis accelerometer section, per axis. The step into the
// span's first sample from the one before it counts.

#include <cstdint>
#include <vector>

namespace kiv {

class DatxDataSection;

// The same for one column: the differences of samples max(first, 1) .. last against their
// predecessors, as far as the column reaches; 0 when last <= first.
std::uint32_t columnAbsSumDiff(const std::vector<std::uint16_t>& column, std::uint64_t first, std::uint64_t last);

// Adds to x, y and z; a section of another kind or axis count leaves them untouched, and a span
// of fewer than two samples sets them to 0.
void computeSpanAbsSumDiff(const DatxDataSection& section, std::uint32_t first, std::uint32_t last, std::uint32_t& x,
                           std::uint32_t& y, std::uint32_t& z);

}  // namespace kiv
