#pragma once
// Non-wear of the record families: a logger lying untouched keeps its mean orientation and
// measures almost no activity, record after record. A stretch of more than an hour without a
// record that moved is non-wear.

#include <cstdint>
#include <vector>

namespace kiv {

class KivRangeDataList_Fast;

struct RecordStillness {
    std::uint32_t firstSample = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;
    std::int64_t activity = 0;
};

class RecordNonWear {
public:
    static constexpr std::int32_t kLargestOrientationChange = 2;
    static constexpr std::int64_t kLargestActivity = 20;
    static constexpr std::uint32_t kShortestSeconds = 3600;

    // `records` in order, each placed at its first sample; the non-wear ranges are merged into
    // `main` at its sample frequency.
    static void addRanges(const std::vector<RecordStillness>& records, KivRangeDataList_Fast& main);
};

}  // namespace kiv
