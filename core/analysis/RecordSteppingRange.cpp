/*
 * Makes stepping ranges through the range registry and fills in their step events, which are keyed
 * by sample.
 */
#include "core/analysis/RecordSteppingRange.h"

#include "core/analysis/CreatorRegistries.h"

namespace kiv {

std::unique_ptr<KivRangeData_Stepping> createSteppingRange(std::uint32_t first, std::uint32_t last)
{
    auto created = createFromRegistry(getRangeDataRegistry(), RANGE_STEPPING);
    auto* stepping = dynamic_cast<KivRangeData_Stepping*>(created.get());
    if (stepping == nullptr)
        return nullptr;
    // Released only once the cast has succeeded; on failure `created` still owns the object and
    // frees it.
    created.release();
    std::unique_ptr<KivRangeData_Stepping> range(stepping);
    range->firstSample = first;
    range->lastSample = last;
    return range;
}

// A second event at the same sample replaces the first.
void addStepEvent(KivRangeData_Stepping& range, std::uint32_t sample)
{
    StepEvent event;
    event.sample = sample;
    range.steps[sample] = event;
}

void spreadStepEvents(KivRangeData_Stepping& range, std::uint32_t first, std::uint32_t last, std::uint32_t events,
                      bool offsetFirst)
{
    // A single step is half a stride: there is no stride to place, and no spacing to divide by.
    if (events == 0 || last < first)
        return;
    // Rounds down: 3 events over samples 0 to 99 are 33 apart, at 0, 33 and 66. With more events
    // than samples the spacing is 0 and events share a key.
    const std::uint64_t spacing = (std::uint64_t{last} - first + 1) / events;
    for (std::uint32_t k = 0; k < events; ++k) {
        const std::uint64_t sample = first + k * spacing + (offsetFirst && k == 0 ? 1 : 0);
        addStepEvent(range, static_cast<std::uint32_t>(sample));
    }
}

}  // namespace kiv
