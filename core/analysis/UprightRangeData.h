#pragma once
// One upright bout, numbered by its place among the upright ranges.

#include "core/analysis/KivRangeData.h"
#include "core/analysis/UprightStats.h"

namespace kiv {

class UprightRangeData : public KivRangeData {
public:
    explicit UprightRangeData(KivRangeType type) : KivRangeData(type) {}

    void setFlag(bool) override { flag = true; }
    void copyAttributes(std::uint32_t first, std::uint32_t last, const KivRangeData& source) override;

    UprightStats uprightStats;
    std::int32_t boutNumber = 0;
};

}  // namespace kiv
