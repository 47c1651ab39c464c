/*
 * Helpers behind the stride walk and the range rows: the lookup of step entries, the length of a
 * stride, and the score of a whole range.
 */
#include "core/exports/eventSpans.h"

#include "core/analysis/KivRangeData_Stepping.h"
#include "core/exports/activityScores.h"

namespace kiv {

const std::map<std::uint32_t, StepEvent>& stepEntriesOf(const KivRangeData& range)
{
    // Static, so that the reference returned for other ranges stays valid after the call.
    static const std::map<std::uint32_t, StepEvent> none;
    const auto* stepping = dynamic_cast<const KivRangeData_Stepping*>(&range);
    return stepping ? stepping->steps : none;
}

bool isStridingType(std::int32_t type) { return type == RANGE_STEPPING || type == RANGE_CYCLING; }

double strideSeconds(std::uint32_t a, std::uint32_t b, double f)
{
    return (static_cast<double>(b) - static_cast<double>(a)) / f;
}

double rangeActivityScore(std::int32_t type, std::uint32_t first, std::uint32_t last, double algorithmRate)
{
    // Both ends count: 100 .. 199 is 100 samples, which at 10 per second standing score 10 x 1.4 /
    // 3600 MET-hours.
    const double n = static_cast<double>(last) - first + 1.0;
    switch (type) {
    case RANGE_UPRIGHT: return n / algorithmRate * 1.4 / 3600.0;
    case RANGE_SEDENTARY:
    case RANGE_PRIMARY_LYING:
    case RANGE_SECONDARY_LYING:
    case RANGE_SEATED_TRANSPORT: return sedentaryActivityScore(first, last + 1, algorithmRate);
    default: return 0.0;
    }
}

}  // namespace kiv
