/*
 * Rounds ties to the even neighbour, counting a fraction within 0.0001 of one half as a tie.
 */
#include "core/analysis/RoundHalfToEven.h"

#include <cmath>

#include "core/parse/Utilities.h"

namespace kiv {

int roundHalfToEven(double value)
{
    constexpr double kHalfTolerance = 0.0001;
    const double whole = std::floor(value);
    if (std::fabs(value - whole - 0.5) < kHalfTolerance) {
        const auto lower = static_cast<long long>(whole);
        // 2.5 gives 2 and 3.5 gives 4; -2.5 has the floor -3, which is odd, and gives -2.
        return static_cast<int>(lower % 2 == 0 ? lower : lower + 1);
    }
    return roundHalfAwayFromZero(value);
}

}  // namespace kiv
