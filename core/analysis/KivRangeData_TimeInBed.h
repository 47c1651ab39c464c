#pragma once
// Time in bed; `mainBout` tells the main bed bout and its extensions from a secondary bout.

#include "core/analysis/KivRangeData.h"

namespace kiv {

class KivRangeData_TimeInBed : public KivRangeData {
public:
    explicit KivRangeData_TimeInBed(KivRangeType type) : KivRangeData(type) {}

    void setFlag(bool) override { flag = true; }
    void copyAttributes(std::uint32_t first, std::uint32_t last, const KivRangeData& source) override;

    bool mainBout = false;
};

}  // namespace kiv
