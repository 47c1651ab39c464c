#pragma once
// Typed time ranges of one analysis, validation or export, held in order of first sample.
// Ranges inserted through the list take all their samples: ranges of other types give way and
// a range of the same type that overlaps or touches is joined into one. Sample numbers count
// at `sampleFrequency` per second.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/analysis/KivRangeData.h"
#include "core/analysis/acceptAllTypes.h"

namespace kiv {

using RangeTypeFilter = std::function<bool(KivRangeType)>;

// A new range of the source's type and samples; with `copyAttributes` it carries the source's
// attributes as its class copies them.
std::unique_ptr<KivRangeData> cloneRange(const KivRangeData& source, bool copyAttributes);

class KivRangeDataList_Fast {
public:
    using Ranges = std::vector<std::unique_ptr<KivRangeData>>;

    class RangeDoesntExist : public std::runtime_error {
    public:
        RangeDoesntExist() : std::runtime_error("Specified range doesn't exist") {}
    };

    KivRangeDataList_Fast() = default;
    KivRangeDataList_Fast(const KivRangeDataList_Fast&) = delete;
    KivRangeDataList_Fast& operator=(const KivRangeDataList_Fast&) = delete;
    virtual ~KivRangeDataList_Fast() = default;

    // Keeps the sample frequency.
    void clear() { ranges_.clear(); }

    // False, and nothing added, for a type without a registered range class. A range that
    // ends before it starts throws SampleRange::InvalidSampleNumber and changes nothing.
    bool addRange(std::uint32_t first, std::uint32_t last, KivRangeType type);
    // Appending skips ordering and overlap handling: the caller appends in order.
    bool appendRange(std::uint32_t first, std::uint32_t last, KivRangeType type);
    void appendRange(std::unique_ptr<KivRangeData> range);
    void insertRange(std::unique_ptr<KivRangeData> range);

    // Index of the range holding `sample`; RangeDoesntExist when none does.
    std::size_t findRangeIndex(std::uint32_t sample) const;
    // lastSample of the last range; 0 for an empty list.
    std::uint32_t lastSampleNumber() const;
    // Copies of the ranges overlapping [first, last] whose type passes `filter`, cut to the
    // interval, in order.
    void selectRanges(std::uint32_t first, std::uint32_t last, KivRangeDataList_Fast& out, bool copyAttributes,
                      const RangeTypeFilter& filter = acceptAllTypes{}) const;
    // Moves the other list's ranges in and empties it; nothing happens at another frequency.
    void mergeRanges(KivRangeDataList_Fast& other);
    void appendAll(KivRangeDataList_Fast& other);
    void addCopies(const KivRangeDataList_Fast& other);
    // Each range of `other`, built from a range of this list with a new type and the same
    // samples, takes that range's place; same-type neighbours that touch are joined.
    void replaceRanges(KivRangeDataList_Fast& other);
    // True when this list is empty or ends, with a gap, before the other list starts.
    bool liesAfter(const KivRangeDataList_Fast& other) const;

    std::size_t count() const { return ranges_.size(); }
    bool empty() const { return ranges_.empty(); }
    KivRangeData& range(std::size_t index) { return *ranges_[index]; }
    const KivRangeData& range(std::size_t index) const { return *ranges_[index]; }
    const Ranges& ranges() const { return ranges_; }

    std::int32_t sampleFrequency = 10;

private:
    // Position of the first range whose firstSample >= sample.
    std::size_t firstStartingAtOrAfter(std::uint32_t sample) const;
    void insertAt(std::size_t position, std::unique_ptr<KivRangeData> range);
    void eraseAt(std::size_t position);
    void join(KivRangeData& into, const KivRangeData& from, std::uint32_t newLast);
    void resolveAfter(std::size_t position);
    void splitAround(std::size_t position, std::unique_ptr<KivRangeData> range);
    void takeRanges(KivRangeDataList_Fast& other);

    Ranges ranges_;
};

}  // namespace kiv
