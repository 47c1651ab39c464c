/*
 * Keeps the step events of a stepping range, ordered by sample, in line with its bounds and stores
 * them as XML children. Joins, copies and reads all pass each sample through holds before adding
 * it, while the trims cut the map at the new bound.
 */
#include "core/analysis/KivRangeData_Stepping.h"

#include <tinyxml2.h>

#include <cinttypes>
#include <cstdio>

namespace kiv {

namespace {

constexpr const char* kStepElement = "st";
constexpr const char* kSampleAttribute = "s";

}  // namespace

void KivRangeData_Stepping::absorb(const KivRangeData& other)
{
    // A range re-typed to stepping in place is not of this class and has no events to give.
    const auto* stepping = dynamic_cast<const KivRangeData_Stepping*>(&other);
    // The type is tested as well as the class, since a stepping object may have been re-typed in
    // place.
    if (other.type != RANGE_STEPPING || stepping == nullptr)
        return;
    for (const auto& [sample, event] : stepping->steps)
        if (holds(sample))
            steps.try_emplace(sample, StepEvent{sample});
}

// The base version is not called, so the base attribute records stay the copy's own. With steps at
// 5, 12 and 20, copying 10 to 15 starts at 12 and stops at 20.
void KivRangeData_Stepping::copyAttributes(std::uint32_t first, std::uint32_t last, const KivRangeData& source)
{
    const auto* stepping = dynamic_cast<const KivRangeData_Stepping*>(&source);
    if (stepping == nullptr)
        return;
    for (auto it = stepping->steps.lower_bound(first); it != stepping->steps.end() && it->first <= last; ++it) {
        if (!holds(it->first))
            continue;
        auto& event = steps.try_emplace(it->first, StepEvent{it->first}).first->second;
        event.level = it->second.level;
        event.rate = it->second.rate;
    }
}

// An event exactly at the cut stays in both trims: of 5, 10 and 15, trimming before 10 leaves 10
// and 15, trimming after 10 leaves 5 and 10.
void KivRangeData_Stepping::trimBefore(std::uint32_t sample) { steps.erase(steps.begin(), steps.lower_bound(sample)); }

void KivRangeData_Stepping::trimAfter(std::uint32_t sample) { steps.erase(steps.upper_bound(sample), steps.end()); }

void KivRangeData_Stepping::readXml(const tinyxml2::XMLElement& element)
{
    for (const auto* child = element.FirstChildElement(kStepElement); child != nullptr;
         child = child->NextSiblingElement(kStepElement)) {
        std::int64_t sample = 0;
        // A missing or unreadable number counts as sample 0 and still has to pass holds.
        if (child->QueryInt64Attribute(kSampleAttribute, &sample) != tinyxml2::XML_SUCCESS)
            sample = 0;
        if (holds(sample)) {
            const auto s = static_cast<std::uint32_t>(sample);
            steps.try_emplace(s, StepEvent{s});
        }
    }
}

void KivRangeData_Stepping::writeXml(tinyxml2::XMLElement& element) const
{
    for (const auto& [sample, event] : steps) {
        auto* child = element.InsertNewChildElement(kStepElement);
        // Ten digits and the terminator are the longest text, so 16 characters suffice. Level and
        // rate are not written, so they do not survive a round trip.
        char text[16];
        std::snprintf(text, sizeof text, "%" PRIu32, sample);
        child->SetAttribute(kSampleAttribute, text);
    }
}

}  // namespace kiv
