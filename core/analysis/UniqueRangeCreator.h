#pragma once
// Makes a range record of class `Range` with the type it is asked for.

#include "core/analysis/UniqueRangeCreatorBase.h"

namespace kiv {

template <typename Range, typename Base>
class UniqueRangeCreator : public UniqueRangeCreatorBase<Base> {
public:
    std::unique_ptr<Base> create(KivRangeType type) const override
    {
        auto range = std::make_unique<Range>(type);
        // Each class decides what this leaves in the flag: most store true whatever they are
        // given, the stepping class stores what it is given.
        range->setFlag(false);
        return range;
    }
};

}  // namespace kiv
