#pragma once
// Follows how far a ".cwa" recording's sample clock runs from its block time stamps and
// says, block by block, how many samples to insert (positive) or remove (negative).

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kiv {

class CwaDriftTracker {
public:
    // `samplesPerBlock` bounds a correction: more than that many changes nothing more.
    CwaDriftTracker(int nominalBlockMilliseconds, unsigned sampleRate, unsigned samplesPerBlock)
        : nominal_(nominalBlockMilliseconds),
          sampleMilliseconds_(1000.0f / static_cast<float>(sampleRate ? sampleRate : 1)),
          limit_(static_cast<int>(samplesPerBlock))
    {
    }

    // The correction for a block whose successor starts `elapsedMilliseconds` after it.
    int next(std::int64_t elapsedMilliseconds)
    {
        fraction_ += static_cast<float>(elapsedMilliseconds - nominal_) / sampleMilliseconds_;
        const float whole = std::floor(fraction_);
        fraction_ -= whole;
        return static_cast<int>(std::clamp(whole, static_cast<float>(-limit_), static_cast<float>(limit_)));
    }

private:
    int nominal_;
    float sampleMilliseconds_;
    int limit_;
    float fraction_ = 0.0f;
};

}  // namespace kiv
