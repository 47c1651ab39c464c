#pragma once
// Activity attribute every range carries.

#include <cstdint>

namespace kiv {

class RangeAttr_AbsSumDiff {
public:
    virtual ~RangeAttr_AbsSumDiff() = default;

    std::int32_t sum = 0;
    float factor = 1.0f;
};

}  // namespace kiv
