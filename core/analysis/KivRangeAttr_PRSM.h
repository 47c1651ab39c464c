#pragma once
// Attribute record of one sub-range of a dynamic-data range.

#include <array>
#include <cstdint>

namespace kiv {

class KivRangeAttr_PRSM {
public:
    virtual ~KivRangeAttr_PRSM() = default;

    std::array<std::int32_t, 15> values{};
};

}  // namespace kiv
