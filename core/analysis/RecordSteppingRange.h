#pragma once
// Stepping ranges of the record families, whose loggers count steps but keep no samples: the
// step events are placed where the record's step information says, or spread evenly.

#include <cstdint>
#include <memory>

#include "core/analysis/KivRangeData_Stepping.h"

namespace kiv {

// A stepping range of the registered class over [first, last]; null when the class is unknown.
std::unique_ptr<KivRangeData_Stepping> createSteppingRange(std::uint32_t first, std::uint32_t last);

void addStepEvent(KivRangeData_Stepping& range, std::uint32_t sample);

// `events` events from `first` on, (last - first + 1) / events samples apart; the first one a
// sample later with `offsetFirst`. No events for a count of 0.
void spreadStepEvents(KivRangeData_Stepping& range, std::uint32_t first, std::uint32_t last, std::uint32_t events,
                      bool offsetFirst = false);

}  // namespace kiv
