#pragma once
// Makes a `Derived` constructed with the key it is asked for.

#include "core/analysis/UniqueCreatorBase.h"

namespace kiv {

template <typename Derived, typename Base>
class UniqueCreator : public UniqueCreatorBase<Base> {
public:
    std::unique_ptr<Base> create(const std::string& key) const override { return std::make_unique<Derived>(key); }
};

}  // namespace kiv
