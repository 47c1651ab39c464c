#pragma once
// An inclusive span of sample numbers. Its error is what every reader of stored or computed
// ranges throws when a range ends before it starts.

#include <stdexcept>

namespace kiv {

class SampleRange {
public:
    class InvalidSampleNumber : public std::runtime_error {
    public:
        InvalidSampleNumber() : std::runtime_error("Invalid sample number") {}
    };
};

}  // namespace kiv
