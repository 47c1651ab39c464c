#pragma once
// Step events per step level over every stepping range of a recording, with the level the
// algorithm takes as its reference.

#include <cstdint>
#include <map>

namespace kiv {

struct StepLevelHistogram {
    void clear() { *this = StepLevelHistogram{}; }

    std::map<std::uint16_t, std::uint32_t> levelCounts;
    std::int32_t peakCountMaximum = 0;
    std::int32_t referenceLevel = 0;
    std::int32_t referenceCount = 0;
};

}  // namespace kiv
