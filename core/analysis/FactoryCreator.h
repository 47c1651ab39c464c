#pragma once
// Makes a `Derived` algorithm named after the key it is asked for, so an algorithm's name is
// always the registry key that made it.

#include "core/analysis/FactoryCreatorBase.h"

namespace kiv {

template <typename Derived, typename Base>
class FactoryCreator : public FactoryCreatorBase<Base> {
public:
    std::unique_ptr<Base> create(const std::string& key) const override
    {
        auto algorithm = std::make_unique<Derived>();
        algorithm->name = key;
        return algorithm;
    }
};

}  // namespace kiv
