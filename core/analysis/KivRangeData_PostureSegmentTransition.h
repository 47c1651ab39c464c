#pragma once
// Transition between two posture segments with its code and values.

#include <array>

#include "core/analysis/KivRangeData.h"

namespace kiv {

class KivRangeData_PostureSegmentTransition : public KivRangeData {
public:
    explicit KivRangeData_PostureSegmentTransition(KivRangeType type) : KivRangeData(type) {}

    void setFlag(bool) override { flag = true; }
    void copyAttributes(std::uint32_t first, std::uint32_t last, const KivRangeData& source) override;

    std::int32_t segmentCode = 1;
    std::array<std::uint16_t, 3> segmentValues{};
};

}  // namespace kiv
