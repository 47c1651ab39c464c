#pragma once
// A small counter-based generator: the same seed gives the same numbers on every
// platform, and any position of a sequence can be computed without its predecessors.

#include <cstdint>

namespace kiv::emulator {

class SplitMix {
public:
    explicit SplitMix(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() { return mix(state_ += kIncrement); }
    // Uniform in [0, 1).
    double unit() { return toUnit(next()); }

    static std::uint64_t mix(std::uint64_t z)
    {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    static double toUnit(std::uint64_t v) { return double(v >> 11) * 0x1.0p-53; }
    // The value at `position` of the stream of `seed`, as a number in [-1, 1).
    static double symmetricAt(std::uint64_t seed, std::uint64_t position)
    {
        return 2.0 * toUnit(mix(seed + (position + 1) * kIncrement)) - 1.0;
    }

private:
    static constexpr std::uint64_t kIncrement = 0x9E3779B97F4A7C15ull;
    std::uint64_t state_;
};

}  // namespace kiv::emulator
