#pragma once
// Range of the plain kinds (validation results, lying sides, upright, transitions, events):
// no attributes beyond the base, and a copy keeps its own fresh ones.

#include "core/analysis/KivRangeData.h"

namespace kiv {

class KivRangeData_Default : public KivRangeData {
public:
    explicit KivRangeData_Default(KivRangeType type) : KivRangeData(type) {}

    void setFlag(bool) override { flag = true; }
    void copyAttributes(std::uint32_t, std::uint32_t, const KivRangeData&) override {}
};

}  // namespace kiv
