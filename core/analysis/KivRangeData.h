#pragma once
// Base of every typed time range: its kind, inclusive first and last sample numbers and the
// attributes every kind carries. Classes add their own attributes and say how those follow
// the range when the list joins, copies or cuts it.

#include <cstdint>
#include <memory>

#include "core/analysis/KivRangeType.h"
#include "core/analysis/RangeAttr_AbsSumDiff.h"
#include "core/analysis/RangeAttr_SegmentStats.h"

namespace tinyxml2 {
class XMLElement;
}

namespace kiv {

class KivRangeData {
public:
    explicit KivRangeData(KivRangeType type);
    virtual ~KivRangeData();
    KivRangeData(const KivRangeData&) = delete;
    // Samples, type and flag, with attribute objects of its own holding the source's values.
    KivRangeData& operator=(const KivRangeData& source);

    virtual void setFlag(bool value);
    // The list has joined `other` into this range and already moved lastSample.
    virtual void absorb(const KivRangeData& other);
    // This range is a new copy of `source` covering [first, last].
    virtual void copyAttributes(std::uint32_t first, std::uint32_t last, const KivRangeData& source);
    // The range is about to start, or end, at `sample`.
    virtual void trimBefore(std::uint32_t sample);
    virtual void trimAfter(std::uint32_t sample);
    virtual void readXml(const tinyxml2::XMLElement& element);
    virtual void writeXml(tinyxml2::XMLElement& element) const;

    KivRangeType type;
    std::uint32_t firstSample = 0;
    std::uint32_t lastSample = 0;
    std::unique_ptr<RangeAttr_AbsSumDiff> absSumDiff;
    bool flag = false;

    // Every range has segment statistics, but nothing fills them yet: the record is made on
    // first write, so that a list of a million ranges does not carry a million empty ones.
    RangeAttr_SegmentStats& segmentStats();
    const RangeAttr_SegmentStats& segmentStats() const;

protected:
    void copyBaseAttributes(const KivRangeData& source);

private:
    std::unique_ptr<RangeAttr_SegmentStats> segmentStats_;
};

}  // namespace kiv
