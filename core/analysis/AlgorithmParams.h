#pragma once
// Named option values handed from a caller to the algorithms. An algorithm reads a record only
// when its name is the one it looks for; the name also says which derived record it is.

#include <memory>
#include <string>

namespace kiv {

class AlgorithmParams {
public:
    AlgorithmParams() = default;
    explicit AlgorithmParams(std::string name) : name(std::move(name)) {}
    AlgorithmParams(const AlgorithmParams&) = default;
    AlgorithmParams& operator=(const AlgorithmParams&) = default;
    virtual ~AlgorithmParams() = default;

    // A copy of the class the name selects, read through the base. A record whose class does
    // not match its name is copied as the base, so nothing reads fields it does not have.
    static std::unique_ptr<AlgorithmParams> copyByName(const AlgorithmParams& source);

    std::string name;
};

}  // namespace kiv
