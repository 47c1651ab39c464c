#pragma once
// Creator of range records by range type.

#include <memory>

#include "core/analysis/KivRangeType.h"

namespace kiv {

template <typename Product>
class UniqueRangeCreatorBase {
public:
    virtual ~UniqueRangeCreatorBase() = default;
    virtual std::unique_ptr<Product> create(KivRangeType type) const = 0;
};

}  // namespace kiv
