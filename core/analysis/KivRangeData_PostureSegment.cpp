/*
 * Copies a posture segment: base assignment brings samples, type and flag along with the attribute
 * records, then the segment's own fields follow if the source is of this class.
 */
#include "core/analysis/KivRangeData_PostureSegment.h"

namespace kiv {

void KivRangeData_PostureSegment::copyAttributes(std::uint32_t first, std::uint32_t last,
                                                 const KivRangeData& source)
{
    KivRangeData::copyAttributes(first, last, source);
    KivRangeData::operator=(source);
    if (const auto* segment = dynamic_cast<const KivRangeData_PostureSegment*>(&source)) {
        segmentCode = segment->segmentCode;
        segmentValues = segment->segmentValues;
    }
}

}  // namespace kiv
