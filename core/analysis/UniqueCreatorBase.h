#pragma once
// Creator of objects that keep the key they were made by (exports, post-analyses).

#include <memory>
#include <string>

namespace kiv {

template <typename Product>
class UniqueCreatorBase {
public:
    virtual ~UniqueCreatorBase() = default;
    virtual std::unique_ptr<Product> create(const std::string& key) const = 0;
};

}  // namespace kiv
