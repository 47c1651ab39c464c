#pragma once

#include <cstdint>

namespace kiv::emulator {

// Three raw codes: x, y, z.
struct Triplet {
    std::uint16_t x = 0, y = 0, z = 0;
    bool operator==(const Triplet&) const = default;
};

}  // namespace kiv::emulator
