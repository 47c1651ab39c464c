#pragma once
// Further range lists of one analysis, each under a small integer tag: 0 time in bed, 1 primary
// lying from the time-in-bed data, 2 upright bouts.

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>

#include "core/analysis/KivRangeDataList_Fast.h"

namespace kiv {

class TaggedRangeLists {
public:
    class NoRangeListOfType : public std::runtime_error {
    public:
        NoRangeListOfType() : std::runtime_error("No range list of type") {}
    };

    KivRangeDataList_Fast& getRangeList(std::int32_t tag);
    const KivRangeDataList_Fast& getRangeList(std::int32_t tag) const;
    // A list made here counts at this object's sample frequency.
    KivRangeDataList_Fast& getOrCreateRangeList(std::int32_t tag);
    void clear();

    std::int32_t sampleFrequency = 10;

private:
    std::map<std::int32_t, std::unique_ptr<KivRangeDataList_Fast>> lists_;
};

}  // namespace kiv
