#pragma once
// The local turning points of one series of codes, and a copy pruned of the wiggles of one
// code that sensor noise makes around a level.
#include <cstdint>
#include <map>
#include <vector>

namespace kiv {

struct TurningPoint {
    static constexpr std::int32_t kMaximum = 0;
    static constexpr std::int32_t kMinimum = 1;

    std::int32_t kind = kMaximum;
    std::uint16_t value = 0;
    // Samples the series stayed at the value before turning.
    std::uint32_t plateauLength = 0;
};

class ExtremumTree {
public:
    // Fewer than three values have no turning point.
    void build(const std::vector<std::uint16_t>& series);
    void prune();

    // By sample index; a turning plateau is recorded at its first sample.
    std::map<std::uint32_t, TurningPoint> points;
    std::map<std::uint32_t, TurningPoint> pruned;
    std::uint16_t firstValue = 0;
    std::uint16_t lastValue = 0;
    std::uint16_t largestTurn = 0;
    std::uint16_t smallestTurn = 0;
};

}  // namespace kiv
