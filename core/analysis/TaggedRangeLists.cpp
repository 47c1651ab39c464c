/*
 * Keeps range lists by tag in a map that owns them; getRangeList throws for a missing tag, while
 * getOrCreateRangeList adds it.
 */
#include "core/analysis/TaggedRangeLists.h"

namespace kiv {

KivRangeDataList_Fast& TaggedRangeLists::getRangeList(std::int32_t tag)
{
    const auto found = lists_.find(tag);
    if (found == lists_.end())
        throw NoRangeListOfType();
    return *found->second;
}

const KivRangeDataList_Fast& TaggedRangeLists::getRangeList(std::int32_t tag) const
{
    const auto found = lists_.find(tag);
    if (found == lists_.end())
        throw NoRangeListOfType();
    return *found->second;
}

KivRangeDataList_Fast& TaggedRangeLists::getOrCreateRangeList(std::int32_t tag)
{
    auto& list = lists_[tag];
    // A new tag starts as a null pointer, which is filled before the list is returned.
    if (!list) {
        list = std::make_unique<KivRangeDataList_Fast>();
        list->sampleFrequency = sampleFrequency;
    }
    return *list;
}

void TaggedRangeLists::clear()
{
    for (auto& [tag, list] : lists_)
        list->clear();
    // References handed out earlier end here.
    lists_.clear();
}

}  // namespace kiv
