#pragma once
// Still period with the sample it rests at and its lying orientation.

#include <array>

#include "core/analysis/KivRangeData.h"

namespace kiv {

class KivRangeData_Stillness : public KivRangeData {
public:
    explicit KivRangeData_Stillness(KivRangeType type) : KivRangeData(type) {}

    void setFlag(bool) override { flag = true; }
    // A copy takes only the still sample and orientation; its base attributes stay fresh.
    void copyAttributes(std::uint32_t first, std::uint32_t last, const KivRangeData& source) override;

    std::array<std::uint16_t, 3> stillSample{};
    std::int32_t orientationType = RANGE_LYING_BACK;
};

}  // namespace kiv
