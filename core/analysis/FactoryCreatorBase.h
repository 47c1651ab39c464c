#pragma once
// Creator of analysis algorithms.

#include <memory>
#include <string>

namespace kiv {

template <typename Product>
class FactoryCreatorBase {
public:
    virtual ~FactoryCreatorBase() = default;
    virtual std::unique_ptr<Product> create(const std::string& key) const = 0;
};

}  // namespace kiv
