#pragma once
// How many repetitions each distinct sample accounts for, and the one that accounts for most.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <unordered_map>

#include "core/parse/AccelSample.h"

namespace kiv {

struct SampleHash {
    std::size_t operator()(const AccelSample& s) const;
};

class SampleHistogram {
public:
    class NoSamples : public std::runtime_error {
    public:
        NoSamples() : std::runtime_error("no samples in histogram") {}
    };

    SampleHistogram();

    void clear();
    bool empty() const { return totals.empty(); }
    // Adds `count` to the sample's total; a later sample becomes the mode only with a higher total.
    void add(const AccelSample& sample, std::uint32_t count);

    std::unordered_map<AccelSample, std::uint32_t, SampleHash> totals;
    AccelSample modeSample{};
    std::uint32_t modeTotal = 0;
};

}  // namespace kiv
