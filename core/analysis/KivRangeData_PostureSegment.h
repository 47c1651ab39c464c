/*
 * Adds a code and five values that follow the range on copies; joins and cuts go to the base's
 * empty hooks and leave them unchanged.
 */
#pragma once
// Posture segment with its code and values.

#include <array>

#include "core/analysis/KivRangeData.h"

namespace kiv {

class KivRangeData_PostureSegment : public KivRangeData {
public:
    explicit KivRangeData_PostureSegment(KivRangeType type) : KivRangeData(type) {}

    void setFlag(bool) override { flag = true; }
    void copyAttributes(std::uint32_t first, std::uint32_t last, const KivRangeData& source) override;

    std::int32_t segmentCode = 0;
    // These defaults stay when the copied source is of another class.
    std::array<std::uint16_t, 5> segmentValues{1, 1, 0, 0, 0};
};

}  // namespace kiv
