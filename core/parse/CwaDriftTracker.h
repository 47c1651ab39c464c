#pragma once
// Follows how far a ".cwa" recording's sample clock runs from its block time stamps and
// says, block by block, how many samples to insert (positive) or remove (negative).

#include <cmath>
#include <cstdint>

namespace kiv {

class CwaDriftTracker {
public:
    CwaDriftTracker(int nominalBlockMilliseconds, unsigned sampleRate)
        : nominal_(nominalBlockMilliseconds),
          sampleMilliseconds_(1000.0f / static_cast<float>(sampleRate ? sampleRate : 1))
    {
    }

    // The whole samples by which a block whose successor starts `elapsedMilliseconds` after
    // it falls short of the stamps; the fraction left over is carried to the next block.
    std::int64_t next(std::int64_t elapsedMilliseconds)
    {
        fraction_ += static_cast<float>(elapsedMilliseconds - nominal_) / sampleMilliseconds_;
        const float whole = std::floor(fraction_);
        fraction_ -= whole;
        return static_cast<std::int64_t>(whole);
    }

private:
    int nominal_;
    float sampleMilliseconds_;
    float fraction_ = 0.0f;
};

}  // namespace kiv
