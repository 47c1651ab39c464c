/*
 * Carries a dynamic-data range's values and its parallel sub-range lists through copies and cuts.
 * The list copies a range whole and then trims the copy, so the trims find the sub-range holding
 * the cut sample, move its bound there and drop the entries beyond it from all four lists at once.
 */
#include "core/analysis/KivRangeData_DynamicData.h"

#include <algorithm>

namespace kiv {

namespace {

constexpr float kUnsetDynamicValue = 999.0f;

template <typename T>
void eraseEntries(std::vector<T>& list, std::size_t from, std::size_t to)
{
    // Both bounds are clamped because the lists may differ in length: erasing from 3 to the end of
    // a 2-entry list becomes the empty erase (2, 2). The caller keeps from <= to.
    from = std::min(from, list.size());
    to = std::min(to, list.size());
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(from), list.begin() + static_cast<std::ptrdiff_t>(to));
}

}  // namespace

KivRangeData_DynamicData::KivRangeData_DynamicData(KivRangeType type) : KivRangeData(type)
{
    // The array has no initializer of its own, so without this fill a new range would hold
    // indeterminate floats.
    dynamicValues.fill(kUnsetDynamicValue);
}

void KivRangeData_DynamicData::copyAttributes(std::uint32_t, std::uint32_t, const KivRangeData& source)
{
    KivRangeData::operator=(source);
    // A range re-typed in place may be of another class; then only the base part is taken.
    if (const auto* dynamic = dynamic_cast<const KivRangeData_DynamicData*>(&source)) {
        dynamicValues = dynamic->dynamicValues;
        valuesA = dynamic->valuesA;
        valuesB = dynamic->valuesB;
        subRangeFirsts = dynamic->subRangeFirsts;
        subRangeLasts = dynamic->subRangeLasts;
        subRangeAttributes = dynamic->subRangeAttributes;
        subRangeValues = dynamic->subRangeValues;
    }
}

// The lists are parallel, but a caller may have filled them unevenly: every walk stays within
// the shortest of the two bound lists and every erase within each list's own length.
void KivRangeData_DynamicData::trimBefore(std::uint32_t sample)
{
    const std::size_t count = std::min(subRangeFirsts.size(), subRangeLasts.size());
    std::size_t i = 0;
    while (i < count && !(subRangeFirsts[i] <= sample && sample <= subRangeLasts[i]))
        ++i;
    // With sub-ranges 0-9, 10-19 and 20-29, trimming before 15 stops at i = 1, makes it 15-19 and
    // erases entry 0.
    if (i < count)
        subRangeFirsts[i] = sample;
    eraseSubRanges(0, i);
}

void KivRangeData_DynamicData::trimAfter(std::uint32_t sample)
{
    const std::size_t count = std::min(subRangeFirsts.size(), subRangeLasts.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (subRangeFirsts[i] <= sample && sample <= subRangeLasts[i]) {
            subRangeLasts[i] = sample;
            // SIZE_MAX means "to the end", cut down to each list's own length.
            eraseSubRanges(i + 1, SIZE_MAX);
            return;
        }
    }
}

void KivRangeData_DynamicData::eraseSubRanges(std::size_t from, std::size_t to)
{
    eraseEntries(subRangeFirsts, from, to);
    eraseEntries(subRangeLasts, from, to);
    eraseEntries(subRangeAttributes, from, to);
    eraseEntries(subRangeValues, from, to);
}

}  // namespace kiv
