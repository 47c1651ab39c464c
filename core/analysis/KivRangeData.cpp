/*
 * Holds what all range kinds share: copying of samples, type, flag and the two attribute records,
 * plus defaults for the hooks the list calls on joins, copies and cuts. Assignment takes all of
 * these, while the base copyAttributes takes the attribute records alone and leaves samples, type
 * and flag as they are.
 */
#include "core/analysis/KivRangeData.h"

namespace kiv {

KivRangeData::KivRangeData(KivRangeType type)
    : type(type), absSumDiff(std::make_unique<RangeAttr_AbsSumDiff>())
{
}

KivRangeData::~KivRangeData() = default;

KivRangeData& KivRangeData::operator=(const KivRangeData& source)
{
    if (this == &source)
        return *this;
    type = source.type;
    firstSample = source.firstSample;
    lastSample = source.lastSample;
    flag = source.flag;
    // Each range owns its own record, so the old one is replaced, not shared; the source's pointer
    // must not be null.
    absSumDiff = std::make_unique<RangeAttr_AbsSumDiff>(*source.absSumDiff);
    segmentStats_ = source.segmentStats_ ? std::make_unique<RangeAttr_SegmentStats>(*source.segmentStats_) : nullptr;
    return *this;
}

RangeAttr_SegmentStats& KivRangeData::segmentStats()
{
    if (!segmentStats_)
        segmentStats_ = std::make_unique<RangeAttr_SegmentStats>();
    return *segmentStats_;
}

const RangeAttr_SegmentStats& KivRangeData::segmentStats() const
{
    // Reading must not allocate, so ranges without a record share this one; a reference to it
    // won't show statistics created later.
    static const RangeAttr_SegmentStats empty;
    return segmentStats_ ? *segmentStats_ : empty;
}

void KivRangeData::setFlag(bool value) { flag = value; }

void KivRangeData::absorb(const KivRangeData&) {}

void KivRangeData::copyAttributes(std::uint32_t, std::uint32_t, const KivRangeData& source)
{
    copyBaseAttributes(source);
}

void KivRangeData::copyBaseAttributes(const KivRangeData& source)
{
    absSumDiff->sum = source.absSumDiff->sum;
    absSumDiff->factor = source.absSumDiff->factor;
    // A source without statistics also clears ours, so no stale record survives the copy.
    if (source.segmentStats_)
        segmentStats() = *source.segmentStats_;
    else
        segmentStats_.reset();
}

void KivRangeData::trimBefore(std::uint32_t) {}

void KivRangeData::trimAfter(std::uint32_t) {}

void KivRangeData::readXml(const tinyxml2::XMLElement&) {}

void KivRangeData::writeXml(tinyxml2::XMLElement&) const {}

}  // namespace kiv
