/*
 * Copies an upright bout's statistics and number along with the base attributes; a source of
 * another class leaves both unchanged.
 */
#include "core/analysis/UprightRangeData.h"

namespace kiv {

void UprightRangeData::copyAttributes(std::uint32_t first, std::uint32_t last, const KivRangeData& source)
{
    KivRangeData::copyAttributes(first, last, source);
    if (const auto* upright = dynamic_cast<const UprightRangeData*>(&source)) {
        uprightStats = upright->uprightStats;
        boutNumber = upright->boutNumber;
    }
}

}  // namespace kiv
