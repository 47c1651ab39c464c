/*
 * Copying between still ranges carries the resting sample and orientation across; a source of
 * another class changes nothing.
 */
#include "core/analysis/KivRangeData_Stillness.h"

namespace kiv {

void KivRangeData_Stillness::copyAttributes(std::uint32_t, std::uint32_t, const KivRangeData& source)
{
    if (const auto* still = dynamic_cast<const KivRangeData_Stillness*>(&source)) {
        stillSample = still->stillSample;
        orientationType = still->orientationType;
    }
}

}  // namespace kiv
