#include "core/analysis/KivRangeDataList_Fast.h"

#include <algorithm>
#include <iterator>

#include "core/analysis/CreatorRegistries.h"
#include "core/analysis/KivRangeData_Default.h"
#include "core/analysis/SampleRange.h"

namespace kiv {

namespace {

// Sample numbers may reach the top of their range; "next sample" arithmetic is done wider.
std::uint64_t after(std::uint32_t sample) { return std::uint64_t{sample} + 1; }

std::unique_ptr<KivRangeData> createRange(KivRangeType type, std::uint32_t first, std::uint32_t last)
{
    auto range = createFromRegistry(getRangeDataRegistry(), type);
    if (range) {
        range->firstSample = first;
        range->lastSample = last;
    }
    return range;
}

// A copy of `source` cut to [first, last].
std::unique_ptr<KivRangeData> cutCopy(const KivRangeData& source, std::uint32_t first, std::uint32_t last,
                                      bool copyAttributes)
{
    auto copy = cloneRange(source, copyAttributes);
    if (first != copy->firstSample) {
        copy->trimBefore(first);
        copy->firstSample = first;
    }
    if (last != copy->lastSample) {
        copy->trimAfter(last);
        copy->lastSample = last;
    }
    return copy;
}

}  // namespace

std::unique_ptr<KivRangeData> cloneRange(const KivRangeData& source, bool copyAttributes)
{
    auto copy = createFromRegistry(getRangeDataRegistry(), source.type);
    // A range re-typed in place to a type without a class must still be copyable when the list
    // splits it; its samples are kept in a plain range rather than lost.
    if (!copy)
        copy = std::make_unique<KivRangeData_Default>(source.type);
    copy->firstSample = source.firstSample;
    copy->lastSample = source.lastSample;
    if (copyAttributes)
        copy->copyAttributes(copy->firstSample, copy->lastSample, source);
    return copy;
}

bool KivRangeDataList_Fast::addRange(std::uint32_t first, std::uint32_t last, KivRangeType type)
{
    if (last < first)
        throw SampleRange::InvalidSampleNumber();
    auto range = createRange(type, first, last);
    if (!range)
        return false;
    insertRange(std::move(range));
    return true;
}

bool KivRangeDataList_Fast::appendRange(std::uint32_t first, std::uint32_t last, KivRangeType type)
{
    auto range = createRange(type, first, last);
    if (!range)
        return false;
    ranges_.push_back(std::move(range));
    return true;
}

void KivRangeDataList_Fast::appendRange(std::unique_ptr<KivRangeData> range)
{
    if (range)
        ranges_.push_back(std::move(range));
}

std::size_t KivRangeDataList_Fast::firstStartingAtOrAfter(std::uint32_t sample) const
{
    // Ranges mostly arrive in order: a sample past the last start needs no search.
    if (ranges_.empty() || ranges_.back()->firstSample < sample)
        return ranges_.size();
    const auto found = std::partition_point(ranges_.begin(), ranges_.end(),
                                            [sample](const auto& r) { return r->firstSample < sample; });
    return static_cast<std::size_t>(found - ranges_.begin());
}

void KivRangeDataList_Fast::insertAt(std::size_t position, std::unique_ptr<KivRangeData> range)
{
    ranges_.insert(ranges_.begin() + static_cast<std::ptrdiff_t>(position), std::move(range));
}

void KivRangeDataList_Fast::eraseAt(std::size_t position)
{
    ranges_.erase(ranges_.begin() + static_cast<std::ptrdiff_t>(position));
}

void KivRangeDataList_Fast::join(KivRangeData& into, const KivRangeData& from, std::uint32_t newLast)
{
    into.lastSample = newLast;
    into.absorb(from);
}

void KivRangeDataList_Fast::insertRange(std::unique_ptr<KivRangeData> range)
{
    if (!range)
        return;
    // A range that ends before it starts would break the order every later search relies on.
    if (range->lastSample < range->firstSample)
        throw SampleRange::InvalidSampleNumber();
    if (ranges_.empty()) {
        ranges_.push_back(std::move(range));
        return;
    }
    const std::uint32_t a = range->firstSample;
    const std::uint32_t b = range->lastSample;
    const std::size_t p = firstStartingAtOrAfter(b);

    // Walk back from p to the range that starts at or before the new one. Ranges on the way
    // that end within the new one go; they are compacted out in one move afterwards.
    std::size_t scan = p;
    bool havePredecessor = false;
    while (scan > 0) {
        auto& r = ranges_[scan - 1];
        if (r->firstSample <= a) {
            havePredecessor = true;
            break;
        }
        if (r->lastSample <= b)
            r.reset();
        --scan;
    }
    const auto windowBegin = ranges_.begin() + static_cast<std::ptrdiff_t>(scan);
    ranges_.erase(std::remove(windowBegin, ranges_.begin() + static_cast<std::ptrdiff_t>(p), nullptr),
                  ranges_.begin() + static_cast<std::ptrdiff_t>(p));

    if (!havePredecessor) {
        insertAt(0, std::move(range));
        resolveAfter(0);
        return;
    }

    const std::size_t i = scan - 1;
    KivRangeData& r = *ranges_[i];
    const bool sameType = r.type == range->type;
    if (a > after(r.lastSample)) {
        insertAt(i + 1, std::move(range));
        resolveAfter(i + 1);
    } else if (a == after(r.lastSample)) {
        if (sameType) {
            join(r, *range, b);
            resolveAfter(i);
        } else {
            insertAt(i + 1, std::move(range));
            resolveAfter(i + 1);
        }
    } else if (sameType) {
        if (b >= r.lastSample) {
            join(r, *range, b);
            resolveAfter(i);
        }
        // Otherwise the new range lies inside one of its own type: nothing changes.
    } else {
        splitAround(i, std::move(range));
    }
}

// `range` starts inside the range at `position`, which is of another type.
void KivRangeDataList_Fast::splitAround(std::size_t position, std::unique_ptr<KivRangeData> range)
{
    KivRangeData& r = *ranges_[position];
    const std::uint32_t a = range->firstSample;
    const std::uint32_t b = range->lastSample;
    const std::uint32_t oldLast = r.lastSample;
    auto tail = cloneRange(r, true);

    std::size_t x = position;  // the range that now ends at b
    if (a > r.firstSample) {
        r.trimAfter(a - 1);
        r.lastSample = a - 1;
        insertAt(position + 1, std::move(range));
        x = position + 1;
    } else if (position > 0 && ranges_[position - 1]->type == range->type &&
               after(ranges_[position - 1]->lastSample) == a) {
        join(*ranges_[position - 1], *range, b);
        eraseAt(position);
        x = position - 1;
    } else {
        ranges_[position] = std::move(range);
    }

    if (b < oldLast) {
        tail->trimBefore(b + 1);
        tail->firstSample = b + 1;
        tail->trimAfter(oldLast);
        tail->lastSample = oldLast;
        insertAt(x + 1, std::move(tail));
    } else {
        resolveAfter(x);
    }
}

// The range at `position` ends at its new last sample b: the ranges after it give way to it
// or join it.
void KivRangeDataList_Fast::resolveAfter(std::size_t position)
{
    KivRangeData& x = *ranges_[position];
    const std::uint32_t b = x.lastSample;
    for (std::size_t j = position + 1; j < ranges_.size(); ++j) {
        KivRangeData& r = *ranges_[j];
        if (r.firstSample > after(b))
            return;
        if (r.firstSample == after(b)) {
            if (r.type == x.type) {
                join(x, r, r.lastSample);
                eraseAt(j);
            }
            return;
        }
        if (r.lastSample >= b) {
            if (r.type == x.type) {
                join(x, r, r.lastSample);
                eraseAt(j);
            } else if (r.lastSample == b) {
                // The range after the one that goes may be of x's type and touch it: it must
                // be joined like any other neighbour, so the walk goes on.
                eraseAt(j--);
                continue;
            } else {
                r.trimBefore(b + 1);
                r.firstSample = b + 1;
            }
            return;
        }
        // r lies inside x, which only a list filled by appending holds: it stays.
    }
}

std::size_t KivRangeDataList_Fast::findRangeIndex(std::uint32_t sample) const
{
    if (ranges_.empty())
        throw RangeDoesntExist();
    // Only the range at the bisection point and the one before it can hold the sample in an
    // ordered list; walking further would make a sample in a gap cost the whole list.
    std::size_t p = std::min(firstStartingAtOrAfter(sample), ranges_.size() - 1);
    for (std::size_t k = 0; k < 2; ++k, --p) {
        const auto& r = *ranges_[p];
        if (r.firstSample <= sample && sample <= r.lastSample)
            return p;
        if (p == 0)
            break;
    }
    throw RangeDoesntExist();
}

std::uint32_t KivRangeDataList_Fast::lastSampleNumber() const
{
    return ranges_.empty() ? 0 : ranges_.back()->lastSample;
}

void KivRangeDataList_Fast::selectRanges(std::uint32_t first, std::uint32_t last, KivRangeDataList_Fast& out,
                                         bool copyAttributes, const RangeTypeFilter& filter) const
{
    out.clear();
    if (ranges_.empty() || last < first)
        return;
    out.sampleFrequency = sampleFrequency;
    const std::size_t lo = firstStartingAtOrAfter(first);
    std::size_t hi = firstStartingAtOrAfter(last);

    if (lo != hi) {
        if (hi == ranges_.size() || ranges_[hi]->firstSample != last)
            --hi;
        if (lo > 0) {
            const auto& before = *ranges_[lo - 1];
            if (before.lastSample >= first && filter(before.type))
                out.ranges_.push_back(cutCopy(before, first, before.lastSample, copyAttributes));
        }
        for (std::size_t k = lo; k < hi; ++k)
            if (filter(ranges_[k]->type))
                out.ranges_.push_back(cloneRange(*ranges_[k], copyAttributes));
        const auto& end = *ranges_[hi];
        if (filter(end.type)) {
            if (last >= end.lastSample)
                out.ranges_.push_back(cloneRange(end, copyAttributes));
            else if (last >= end.firstSample)
                out.ranges_.push_back(cutCopy(end, end.firstSample, last, copyAttributes));
        }
        return;
    }

    // No range starts in [first, last).
    if (lo > 0) {
        const auto& before = *ranges_[lo - 1];
        if (before.lastSample >= first && filter(before.type))
            out.ranges_.push_back(cutCopy(before, first, std::min(last, before.lastSample), copyAttributes));
    }
    if (lo < ranges_.size()) {
        const auto& at = *ranges_[lo];
        if (at.firstSample == last && filter(at.type))
            out.ranges_.push_back(cutCopy(at, last, last, copyAttributes));
    }
}

bool KivRangeDataList_Fast::liesAfter(const KivRangeDataList_Fast& other) const
{
    if (ranges_.empty())
        return true;
    const std::uint32_t otherFirst = other.ranges_.empty() ? 0 : other.ranges_.front()->firstSample;
    return after(lastSampleNumber()) < otherFirst;
}

void KivRangeDataList_Fast::mergeRanges(KivRangeDataList_Fast& other)
{
    if (other.ranges_.empty() || other.sampleFrequency != sampleFrequency)
        return;
    takeRanges(other);
}

void KivRangeDataList_Fast::appendAll(KivRangeDataList_Fast& other)
{
    ranges_.insert(ranges_.end(), std::make_move_iterator(other.ranges_.begin()),
                   std::make_move_iterator(other.ranges_.end()));
    other.ranges_.clear();
}

void KivRangeDataList_Fast::addCopies(const KivRangeDataList_Fast& other)
{
    if (other.ranges_.empty())
        return;
    sampleFrequency = other.sampleFrequency;
    KivRangeDataList_Fast copies;
    for (const auto& range : other.ranges_)
        copies.ranges_.push_back(cloneRange(*range, true));
    takeRanges(copies);
}

// A list wholly after or wholly before this one is moved in as a block; one that meets it goes
// range by range through the ordered insert.
void KivRangeDataList_Fast::takeRanges(KivRangeDataList_Fast& other)
{
    if (liesAfter(other)) {
        appendAll(other);
    } else if (after(other.lastSampleNumber()) < ranges_.front()->firstSample) {
        ranges_.insert(ranges_.begin(), std::make_move_iterator(other.ranges_.begin()),
                       std::make_move_iterator(other.ranges_.end()));
    } else {
        for (auto& range : other.ranges_)
            insertRange(std::move(range));
    }
    other.ranges_.clear();
}

void KivRangeDataList_Fast::replaceRanges(KivRangeDataList_Fast& other)
{
    if (other.ranges_.empty())
        return;
    if (ranges_.empty()) {
        appendAll(other);
        return;
    }
    // One pass that compacts in place: [0, write) is the result so far, `read` the next range
    // of the old order. Joins never shift the rest of the list.
    const std::size_t n = ranges_.size();
    std::size_t read = firstStartingAtOrAfter(other.ranges_.front()->firstSample);
    std::size_t write = read;
    auto& replacements = other.ranges_;
    for (std::size_t s = 0; s < replacements.size() && read < n; ++s) {
        auto& replacement = replacements[s];
        ranges_[read++].reset();
        std::size_t current;
        if (write > 0 && ranges_[write - 1]->type == replacement->type &&
            after(ranges_[write - 1]->lastSample) == replacement->firstSample) {
            current = write - 1;
            join(*ranges_[current], *replacement, replacement->lastSample);
        } else {
            current = write;
            ranges_[write++] = std::move(replacement);
        }
        // A neighbour that the next replacement is about to re-type is left for it: joined
        // now, it would swallow that replacement's new type.
        const bool nextIsReplaced =
            s + 1 < replacements.size() && read < n && ranges_[read]->firstSample == replacements[s + 1]->firstSample;
        if (read < n && !nextIsReplaced && ranges_[current]->type == ranges_[read]->type &&
            after(ranges_[current]->lastSample) == ranges_[read]->firstSample) {
            join(*ranges_[current], *ranges_[read], ranges_[read]->lastSample);
            ranges_[read++].reset();
        }
        if (s + 1 < replacements.size()) {
            const std::uint32_t next = replacements[s + 1]->firstSample;
            while (read < n && ranges_[read]->firstSample != next)
                ranges_[write++] = std::move(ranges_[read++]);
        }
    }
    while (read < n)
        ranges_[write++] = std::move(ranges_[read++]);
    ranges_.resize(write);
    other.ranges_.clear();
}

}  // namespace kiv
