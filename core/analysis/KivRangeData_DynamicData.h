#pragma once
// Dynamic-data range with its values and sub-ranges. The four sub-range lists run in
// parallel: entry i of each belongs to sub-range i.

#include <array>
#include <vector>

#include "core/analysis/KivRangeAttr_PRSM.h"
#include "core/analysis/KivRangeData.h"

namespace kiv {

class KivRangeData_DynamicData : public KivRangeData {
public:
    explicit KivRangeData_DynamicData(KivRangeType type);

    void setFlag(bool) override { flag = true; }
    void copyAttributes(std::uint32_t first, std::uint32_t last, const KivRangeData& source) override;
    void trimBefore(std::uint32_t sample) override;
    void trimAfter(std::uint32_t sample) override;

    std::array<float, 15> dynamicValues;
    std::vector<std::int32_t> valuesA;
    std::vector<std::int32_t> valuesB;
    std::vector<std::uint32_t> subRangeFirsts;
    std::vector<std::uint32_t> subRangeLasts;
    std::vector<KivRangeAttr_PRSM> subRangeAttributes;
    std::vector<std::int32_t> subRangeValues;

private:
    void eraseSubRanges(std::size_t from, std::size_t to);
};

}  // namespace kiv
