#pragma once
// Test helpers: range lists written as (first, last, type) triples.

#include <cstdint>
#include <ostream>
#include <tuple>
#include <vector>

#include "core/analysis/KivRangeDataList_Fast.h"
#include "core/analysis/RangeTypeRegistration.h"

namespace kiv::test {

struct Span {
    std::uint32_t first;
    std::uint32_t last;
    std::int32_t type;
    bool operator==(const Span&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Span& s)
{
    return out << "[" << s.first << ", " << s.last << "] " << s.type;
}

inline std::vector<Span> spans(const KivRangeDataList_Fast& list)
{
    std::vector<Span> out;
    for (const auto& r : list.ranges())
        out.push_back({r->firstSample, r->lastSample, r->type});
    return out;
}

inline void registerAllRangeTypes()
{
    registerAnalyserRangeTypes();
    registerValidatorRangeTypes();
}

// A list built by inserting the spans in the given order.
inline void insertAll(KivRangeDataList_Fast& list, const std::vector<Span>& in)
{
    registerAllRangeTypes();
    for (const auto& s : in)
        list.addRange(s.first, s.last, static_cast<KivRangeType>(s.type));
}

}  // namespace kiv::test
