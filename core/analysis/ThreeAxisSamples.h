#pragma once
// The raw columns of a three-axis accelerometer section as the passes that walk raw samples
// under a main list read them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kiv {

class DatxDataSection;
class DatxDataSection_Accelerometer;

// The section as an accelerometer section with three axes; null for any other section.
const DatxDataSection_Accelerometer* threeAxisAccelerometer(const DatxDataSection& section);

struct ThreeAxisSamples {
    // Nothing unless the section is an accelerometer section with three axes.
    static std::optional<ThreeAxisSamples> of(const DatxDataSection& section, std::int32_t listFrequency);

    bool same(std::size_t a, std::size_t b) const { return x[a] == x[b] && y[a] == y[b] && z[a] == z[b]; }

    const DatxDataSection_Accelerometer& section;
    const std::vector<std::uint16_t>& x;
    const std::vector<std::uint16_t>& y;
    const std::vector<std::uint16_t>& z;
    // Samples present on every axis.
    std::size_t available;
    // Raw samples to one list sample.
    std::uint32_t ratio;
};

}  // namespace kiv
