#pragma once
#include <initializer_list>

#include "core/analysis/KivRangeType.h"

namespace kiv {

class KivRangeDataList_Fast;

// Adds the validation ranges of the given types to the main list at its frequency. The
// validation list counts in raw samples.
void copyValidationRanges(const KivRangeDataList_Fast& validationRanges, KivRangeDataList_Fast& mainList,
                          std::initializer_list<KivRangeType> types);

}  // namespace kiv
