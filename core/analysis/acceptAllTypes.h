#pragma once
// Range-type filter that lets every type through.

#include "core/analysis/KivRangeType.h"

namespace kiv {

struct acceptAllTypes {
    bool operator()(KivRangeType) const { return true; }
};

}  // namespace kiv
