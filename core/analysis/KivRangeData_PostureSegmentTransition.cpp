/*
 * Copies a transition between segments: base assignment also brings samples, type and flag, and
 * the code and values keep their defaults or earlier contents when the source is of another class.
 */
#include "core/analysis/KivRangeData_PostureSegmentTransition.h"

namespace kiv {

void KivRangeData_PostureSegmentTransition::copyAttributes(std::uint32_t first, std::uint32_t last,
                                                           const KivRangeData& source)
{
    KivRangeData::copyAttributes(first, last, source);
    KivRangeData::operator=(source);
    if (const auto* transition = dynamic_cast<const KivRangeData_PostureSegmentTransition*>(&source)) {
        segmentCode = transition->segmentCode;
        segmentValues = transition->segmentValues;
    }
}

}  // namespace kiv
