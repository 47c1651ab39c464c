#pragma once
// Range-type filter that lets the types of a set through. It refers to the caller's set,
// which must outlive it.

#include <set>

#include "core/analysis/KivRangeType.h"

namespace kiv {

struct acceptTypesIn {
    explicit acceptTypesIn(const std::set<KivRangeType>& types) : types(types) {}
    bool operator()(KivRangeType type) const { return types.count(type) != 0; }

    const std::set<KivRangeType>& types;
};

}  // namespace kiv
