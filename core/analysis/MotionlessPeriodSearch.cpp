/*
 * Scans raw samples one at a time with a two-state search: it waits for exact repeats of a
 * reference sample, then follows the period until an axis moves beyond the tolerance. The state
 * lives in the object, so a scan may be split over several calls. A finished period is handed over
 * through `broken` and, if long enough, becomes a non-wear range.
 */
#include "core/analysis/MotionlessPeriodSearch.h"

#include <cstdlib>

#include "core/analysis/KivRangeDataList_Fast.h"
#include "core/analysis/ThreeAxisSamples.h"

namespace kiv {

MotionlessPeriodSearch::MotionlessPeriodSearch(std::uint32_t searchSamples, std::uint32_t tolerance)
    : searchSamples_(searchSamples), tolerance_(tolerance)
{
}

void MotionlessPeriodSearch::restart()
{
    tracking = false;
    refX_ = refY_ = refZ_ = 0;
    repeats_ = 0;
    motionlessCount = 0;
}

void MotionlessPeriodSearch::takeReference(std::uint16_t x, std::uint16_t y, std::uint16_t z, std::size_t index)
{
    refX_ = x;
    refY_ = y;
    refZ_ = z;
    periodStart = periodEnd = index;
    motionlessCount = 0;
}

// With three search samples and a fresh search, a reference at index 10 repeated at 11 to 13
// starts tracking. If 14 to 20 stay within tolerance and 21 moves, `broken` is {10, 20, 7}: the
// repeats used by the search are not in the count.
bool MotionlessPeriodSearch::feed(const ThreeAxisSamples& samples, std::size_t index)
{
    const std::uint16_t sx = samples.x[index], sy = samples.y[index], sz = samples.z[index];
    if (!tracking) {
        // The repeat count is not reset by a new reference: scattered repeats add up.
        if (sx == refX_ && sy == refY_ && sz == refZ_) {
            if (++repeats_ >= searchSamples_)
                tracking = true;
        } else {
            takeReference(sx, sy, sz, index);
        }
        return false;
    }
    const auto moved = [this](std::uint16_t value, std::uint16_t reference) {
        return static_cast<std::uint32_t>(std::abs(static_cast<int>(value) - static_cast<int>(reference))) >
               tolerance_;
    };
    if (moved(sx, refX_) || moved(sy, refY_) || moved(sz, refZ_)) {
        tracking = false;
        repeats_ = 0;
        broken = {periodStart, periodEnd, motionlessCount};
        takeReference(sx, sy, sz, index);
        return true;
    }
    ++motionlessCount;
    periodEnd = index;
    return false;
}

// A period still open at `to` is not added; it carries on into the next call.
void MotionlessPeriodSearch::collect(const ThreeAxisSamples& samples, std::size_t from, std::size_t to,
                                     std::uint64_t minimumCount, KivRangeDataList_Fast& nonWear)
{
    for (std::size_t i = from; i < to; ++i)
        if (feed(samples, i) && broken.motionlessCount >= minimumCount)
            nonWear.addRange(static_cast<std::uint32_t>(broken.start / samples.ratio),
                             static_cast<std::uint32_t>(broken.end / samples.ratio), RANGE_NON_WEAR);
}

}  // namespace kiv
