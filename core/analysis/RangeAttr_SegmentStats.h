#pragma once
// Segment statistics every range carries. Nothing fills them yet; they travel with the range's
// other attributes so that a stored range keeps them through copies.

#include <array>
#include <cstdint>
#include <vector>

namespace kiv {

class RangeAttr_SegmentStats {
public:
    virtual ~RangeAttr_SegmentStats() = default;

    std::int32_t value0 = 0;
    std::int32_t value1 = 0;
    std::vector<std::int32_t> list0;
    std::array<std::vector<std::int32_t>, 6> lists6;
    std::array<std::vector<std::int32_t>, 7> lists7;
    std::array<std::vector<std::int16_t>, 3> lists16;
    std::array<std::vector<std::int32_t>, 4> lists4;
    std::int32_t value2 = 0;
    std::vector<std::int32_t> list1;
    std::array<std::vector<std::int32_t>, 2> lists2;
    std::array<std::int32_t, 73> block{};
};

}  // namespace kiv
