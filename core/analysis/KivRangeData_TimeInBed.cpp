/*
 * Base attributes are copied from whatever source comes in, the main-bout mark only from another
 * time-in-bed range.
 */
#include "core/analysis/KivRangeData_TimeInBed.h"

namespace kiv {

void KivRangeData_TimeInBed::copyAttributes(std::uint32_t first, std::uint32_t last, const KivRangeData& source)
{
    KivRangeData::copyAttributes(first, last, source);
    if (const auto* bed = dynamic_cast<const KivRangeData_TimeInBed*>(&source))
        mainBout = bed->mainBout;
}

}  // namespace kiv
