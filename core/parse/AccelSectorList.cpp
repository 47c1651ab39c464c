/*
 * Decodes a recording's sectors in order and keeps a few facts about each, so that the slots can
 * be decoded again from the bytes on demand. Sector indices run through those byte-backed sectors
 * first and then through sectors added whole. The latter can hand their slots over to the expanded
 * columns, from which they are rebuilt when read. Bytes and columns are held by pointer: both must
 * outlive their use here, and a mirroring of the columns has to be reported through
 * columnsMirrored.
 */
#include "core/parse/AccelSectorList.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "base/Log.h"
#include "core/parse/DatxSensorData.h"

namespace kiv {

namespace {

// Collects what must stay known once a sector's slots are dropped. It reads the slot count from
// samples, so it has to be called while they are still there.
AccelSectorList::SectorInfo infoOf(const AccelSector& sector)
{
    AccelSectorList::SectorInfo info;
    info.startSample = sector.startSample;
    info.sampleCount = sector.sampleCount;
    info.slotCount = sector.slotCount();
    info.firstRunSlot = sector.runs.empty() ? AccelSectorList::SectorInfo::kNoRun : sector.runs.begin()->first;
    std::uint32_t together = 0;
    std::uint32_t previousSlot = 0;
    for (const auto& [slot, repetitions] : sector.runs) {
        // Markers in neighbouring slots count as one run: 253 in slot 4 and 40 in slot 5 make 293.
        together = together != 0 && slot == previousSlot + 1 ? together + repetitions : repetitions;
        previousSlot = slot;
        info.runSamples += repetitions;
        info.longestRun = std::max(info.longestRun, together);
    }
    info.valid = sector.valid;
    return info;
}

}  // namespace

// The result may live in scratch_, so it should not be used after the iterator is dereferenced
// again.
const AccelSector& AccelSectorList::Sectors::Iterator::operator*() const
{
    return sectors_->at(index_, scratch_);
}

void AccelSectorList::Sectors::clear()
{
    bytes_ = nullptr;
    fromBytes_.clear();
    fromBytes_.shrink_to_fit();
    whole_.clear();
    inColumns_.clear();
    columns_ = nullptr;
    columnSamples_ = 0;
    mirrors_.clear();
}

// Index k counts the byte-backed sectors first: with 10 of them, sector 12 is entry 2 of whole_
// and inColumns_. Returns null for a sector whose slots are not in the columns.
const AccelSectorList::Sectors::ColumnSlots* AccelSectorList::Sectors::heldSlots(std::size_t k) const
{
    if (k < fromBytes_.size())
        return nullptr;
    const std::size_t w = k - fromBytes_.size();
    // inColumns_ can be shorter than whole_, as sectors may be added after the columns were taken
    // over.
    return w < inColumns_.size() && inColumns_[w].held ? &inColumns_[w] : nullptr;
}

bool AccelSectorList::Sectors::slotsInColumns(std::size_t k) const { return heldSlots(k) != nullptr; }

AccelSectorList::SectorInfo AccelSectorList::Sectors::info(std::size_t k) const
{
    // Must come before infoOf, which would report no slots for a sector whose samples have been
    // given up.
    if (const ColumnSlots* held = heldSlots(k))
        return held->facts;
    if (k >= fromBytes_.size())
        return infoOf(whole_.at(k - fromBytes_.size()));
    return fromBytes_[k].facts;
}

// For sectors not held in columns; a held one would come back with empty samples. The result is
// either the stored sector or scratch, so scratch must live as long as the reference is used.
const AccelSector& AccelSectorList::Sectors::withoutHeldSlots(std::size_t k, AccelSector& scratch) const
{
    if (k >= fromBytes_.size())
        return whole_.at(k - fromBytes_.size());
    decode(k, scratch, true);
    return scratch;
}

const AccelSector& AccelSectorList::Sectors::at(std::size_t k, AccelSector& scratch) const
{
    const ColumnSlots* held = heldSlots(k);
    if (held == nullptr)
        return withoutHeldSlots(k, scratch);
    // The copy brings the flags, runs and counts, which the stored sector kept; only its samples
    // have to be filled in.
    scratch = whole_[k - fromBytes_.size()];
    scratch.samples.clear();
    // No wrap below zero: keepSlotsInColumns never takes over a sector without slots.
    rebuildSlots(*held, 0, held->facts.slotCount - 1, scratch.samples);
    return scratch;
}

// Both ends are included, and a range that ends before it starts appends nothing.
void AccelSectorList::Sectors::appendSlots(std::size_t k, std::uint32_t firstSlot, std::uint32_t lastSlot,
                                           std::vector<std::uint16_t>& into) const
{
    if (lastSlot < firstSlot)
        return;
    // Rebuilds just the range asked for, where at() would copy the sector and rebuild all its
    // slots.
    if (const ColumnSlots* held = heldSlots(k)) {
        if (lastSlot >= held->facts.slotCount)
            throw std::out_of_range("slots beyond the sector");
        rebuildSlots(*held, firstSlot, lastSlot, into);
        return;
    }
    AccelSector scratch;
    const AccelSector& sector = at(k, scratch);
    if (lastSlot >= sector.slotCount())
        throw std::out_of_range("slots beyond the sector");
    // Slots 2 to 4 are the codes 6 to 14.
    into.insert(into.end(), sector.samples.begin() + 3 * std::ptrdiff_t{firstSlot},
                sector.samples.begin() + 3 * (std::ptrdiff_t{lastSlot} + 1));
}

// Walks slots and columns side by side. A plain slot is one column sample; a marker slot covers as
// many as it has repetitions, and is written back as (0, 0, n).
void AccelSectorList::Sectors::rebuildSlots(const ColumnSlots& held, std::uint32_t firstSlot, std::uint32_t lastSlot,
                                            std::vector<std::uint16_t>& into) const
{
    // Only the lengths are compared here, so a change of the values has to be made known through
    // columnsMirrored.
    if (columns_ == nullptr || columns_->size() < 3 || (*columns_)[0].size() != columnSamples_ ||
        (*columns_)[1].size() != columnSamples_ || (*columns_)[2].size() != columnSamples_)
        throw std::logic_error("the columns that hold a sector's slots have changed");
    const std::uint16_t* axes[3] = {(*columns_)[0].data(), (*columns_)[1].data(), (*columns_)[2].data()};

    // The first marker at or after firstSlot, and the column sample where firstSlot starts.
    auto m = std::lower_bound(held.markers.begin(), held.markers.end(), firstSlot,
                              [](const Marker& marker, std::uint32_t slot) { return marker.slot < slot; });
    // How far the columns run ahead of the slots before firstSlot. With one marker of 5 in slot 1
    // and firstSlot 3 it is 0 + 5 - 1 = 4, so the slot starts 3 + 4 = 7 samples into the sector.
    std::uint64_t extra = 0;
    if (m != held.markers.end())
        extra = m->extraBefore;
    else if (!held.markers.empty())
        extra = held.markers.back().extraBefore + held.markers.back().repetitions - 1;
    std::uint64_t position = held.firstColumnSample + firstSlot + extra;

    for (std::uint64_t slot = firstSlot; slot <= lastSlot;) {
        // Without a marker left, the slot after the last stands in, which the loop never reaches.
        const std::uint64_t nextMarker = m != held.markers.end() ? m->slot : std::uint64_t{lastSlot} + 1;
        const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{lastSlot} + 1, nextMarker);
        if (slot == nextMarker) {
            into.insert(into.end(), {0, 0, static_cast<std::uint16_t>(m->repetitions)});
            position += m->repetitions;
            ++m;
            ++slot;
            continue;
        }
        const std::size_t count = static_cast<std::size_t>(end - slot);
        if (position + count > columnSamples_)
            throw std::logic_error("a sector's slots lie beyond its columns");
        // Interleaved a stretch at a time: the room made for a stretch is still in the cache
        // when it is written, so a long recording is not written over twice.
        constexpr std::size_t kStretch = 2048;
        for (std::size_t done = 0; done < count;) {
            const std::size_t n = std::min(kStretch, count - done);
            const std::uint64_t p = position + done;
            const std::size_t at = into.size();
            into.resize(at + 3 * n);
            std::uint16_t* out = into.data() + at;
            const std::uint16_t* xs = axes[0] + p;
            const std::uint16_t* ys = axes[1] + p;
            const std::uint16_t* zs = axes[2] + p;
            for (std::size_t i = 0; i < n; ++i) {
                out[3 * i] = xs[i];
                out[3 * i + 1] = ys[i];
                out[3 * i + 2] = zs[i];
            }
            // Mirrorings undone, the latest first.
            for (auto r = mirrors_.rbegin(); r != mirrors_.rend(); ++r) {
                // Column positions both in this stretch and in the mirrored range. A stretch of 50
                // from position 100 and a mirroring of 120 to 400 share 120 to 149; without
                // overlap, from exceeds to and nothing happens.
                const std::uint64_t from = std::max(p, r->first);
                const std::uint64_t to = std::min(p + n - 1, r->last);
                for (std::uint64_t i = from; from <= to && i <= to; ++i)
                    for (std::size_t axis = 0; axis < r->axes; ++axis) {
                        std::uint16_t& v = out[3 * (i - p) + axis];
                        // Mirroring undoes itself: with a maxCode of 255, an original 55 stands in
                        // the column as 200 and comes back as 55.
                        v = static_cast<std::uint16_t>(r->maxCode - v);
                    }
            }
            done += n;
        }
        position += count;
        slot = end;
    }
}

// Decodes one sector without its predecessors: the last good sample before it was stored on the
// first pass, so damaged slots are replaced by the same triplet again.
void AccelSectorList::Sectors::decode(std::size_t k, AccelSector& into, bool quiet) const
{
    const ByteSector& b = fromBytes_[k];
    const std::size_t offset = k * std::size_t{settings_.dataBytesPerSector};
    AccelSector::LoadParams params;
    params.settings = settings_;
    params.lastGood = b.lastGoodBefore;
    // The last sector may be short: of 600 bytes at 252 per sector, the third gets 96.
    params.payloadBytes = static_cast<std::uint32_t>(
        std::min<std::size_t>(settings_.dataBytesPerSector, bytes_->size() - std::min(offset, bytes_->size())));
    params.valid = b.trailerValid;
    params.quiet = quiet;
    // Needed because callers reuse the object, and loading adds to the flags and runs already in
    // it.
    into.reset();
    into.loadFromBytes(*bytes_, offset, params);
    // Set last, since reset zeroes it and loading does not fill it in.
    into.startSample = b.facts.startSample;
}

void AccelSectorList::reset()
{
    sectors.clear();
    slotCount = 0;
    totalSamples = 0;
    flaggedSectors = erasedSectors = zeroSectors = 0;
    partlyErasedSectors = partlyZeroSectors = partialZeroSectors = 0;
}

// Turns the byte-backed sectors into whole ones, after which the bytes are no longer needed.
// Sector indices stay the same.
void AccelSectorList::detachFromBytes()
{
    if (sectors.fromBytes_.empty())
        return;
    std::deque<AccelSector> decoded;
    // All decoding has to be done before bytes_ is dropped and fromBytes_ emptied.
    for (std::size_t k = 0; k < sectors.fromBytes_.size(); ++k)
        sectors.decode(k, decoded.emplace_back(), true);
    // The decoded sectors go before those added whole, which keep where their slots are.
    if (!sectors.inColumns_.empty())
        sectors.inColumns_.insert(sectors.inColumns_.begin(), sectors.fromBytes_.size(), Sectors::ColumnSlots{});
    sectors.whole_.insert(sectors.whole_.begin(), std::make_move_iterator(decoded.begin()),
                          std::make_move_iterator(decoded.end()));
    sectors.bytes_ = nullptr;
    sectors.fromBytes_.clear();
    sectors.fromBytes_.shrink_to_fit();
}

// Lets sectors added whole drop their samples and be read from the columns instead.
// firstColumnSamples needs one entry for each sector, byte-backed ones included. If the sizes do
// not fit, nothing changes.
void AccelSectorList::keepSlotsInColumns(const std::vector<std::vector<std::uint16_t>>& columns,
                                         const std::vector<std::uint64_t>& firstColumnSamples)
{
    if (columns.size() < 3 || firstColumnSamples.size() != sectors.size())
        return;
    const std::uint64_t columnSamples = columns[0].size();
    if (columns[1].size() != columnSamples || columns[2].size() != columnSamples)
        return;
    // The columns are read from here on; mirrorings recorded against earlier ones are void.
    sectors.columns_ = &columns;
    sectors.columnSamples_ = columnSamples;
    sectors.mirrors_.clear();
    // Keeps one record for each whole sector; those added since an earlier call start as not held.
    sectors.inColumns_.resize(sectors.whole_.size());
    for (std::size_t w = 0; w < sectors.whole_.size(); ++w) {
        AccelSector& sector = sectors.whole_[w];
        Sectors::ColumnSlots& held = sectors.inColumns_[w];
        // A sector already held keeps its record, so new columns must have its samples at the same
        // positions. Sectors with magnetometer samples keep their slots.
        if (held.held || sector.samples.empty() || sector.samples.size() % 3 != 0 || !sector.magSamples.empty())
            continue;
        // The columns' own reading of the slots: (0, 0, n > 0) repeats the sample before n times.
        std::vector<Sectors::Marker> markers;
        // Column samples beyond one per slot. A sample, (0, 0, 5) and a sample are 3 slots with an
        // extra of 4, hence 7 column samples.
        std::uint64_t extra = 0;
        const std::uint16_t* s = sector.samples.data();
        const std::uint32_t slots = sector.slotCount();
        for (std::uint32_t k = 0; k < slots; ++k, s += 3)
            if (AccelSector::repeatsSampleBefore(s)) {
                markers.push_back({k, s[2], extra});
                extra += s[2] - 1u;
            }
        // A sector that would reach past the end of the columns keeps its own samples.
        const std::uint64_t first = firstColumnSamples[sectors.fromBytes_.size() + w];
        if (first + slots + extra > columnSamples)
            continue;
        // Has to precede the release of samples, from which the slot count is read.
        held.facts = infoOf(sector);
        held.firstColumnSample = first;
        held.markers = std::move(markers);
        held.held = true;
        // Swapping with an empty vector gives the memory back, which clear() would not.
        std::vector<std::uint16_t>().swap(sector.samples);
    }
}

// Notes that the codes from first to last, both included, were replaced by maxCode minus the code
// on the first axes, so that rebuildSlots can turn them back. Each mirroring needs one call, in
// the order they were made.
void AccelSectorList::columnsMirrored(std::uint64_t first, std::uint64_t last, std::size_t axes,
                                      std::uint16_t maxCode)
{
    if (last < first || sectors.columns_ == nullptr)
        return;
    sectors.mirrors_.push_back({first, last, std::min<std::size_t>(axes, 3), maxCode});
}

// The new sector is empty and not in the totals until it is filled and passed to accountSector.
AccelSector& AccelSectorList::addSector() { return sectors.whole_.emplace_back(); }

// Each condition adds 0 or 1. A fully erased sector counts under both erased and partly erased,
// since someErased is set for it too.
void AccelSectorList::accountSector(const AccelSector& sector)
{
    slotCount += sector.slotCount();
    totalSamples += sector.sampleCount;
    flaggedSectors += !sector.sampleFlags.empty();
    erasedSectors += sector.allErased;
    zeroSectors += sector.allZero;
    partlyErasedSectors += sector.someErased;
    partlyZeroSectors += sector.someZero;
    partialZeroSectors += sector.somePartialZero;
}

// One pass in order, since each sector starts from the last good sample before it. A single object
// is reused for decoding and only the facts stay. The bytes must remain in place until
// detachFromBytes or the next reset.
void AccelSectorList::loadSectorsFromBytes(const std::vector<std::uint8_t>& bytes,
                                           const std::vector<bool>& validBits,
                                           const std::vector<std::uint32_t>& ledFlashCounters,
                                           const AccelSectionSettings& sectionSettings)
{
    reset();
    settings = sectionSettings;
    // A zero payload length would never advance through the bytes.
    if (bytes.empty() || settings.dataBytesPerSector == 0)
        return;
    lastGood = settings.blankSample();

    sectors.bytes_ = &bytes;
    sectors.settings_ = settings;
    // Rounded up so that a short last sector counts: 600 bytes at 252 give 3.
    const std::size_t count = (bytes.size() + settings.dataBytesPerSector - 1) / settings.dataBytesPerSector;
    sectors.fromBytes_.reserve(count);
    AccelSector sector;
    for (std::size_t g = 0; g < count; ++g) {
        Sectors::ByteSector& b = sectors.fromBytes_.emplace_back();
        b.lastGoodBefore = lastGood;
        b.trailerValid = g < validBits.size() ? validBits[g] : true;
        // Set before decoding, which copies it into the sector, from where infoOf takes it back
        // below.
        b.facts.startSample = totalSamples;
        sectors.decode(g, sector, false);
        // A damaged sector does not pass its last sample on; the next one starts from the last
        // valid sector's.
        if (sector.valid)
            lastGood = sector.lastGood;
        b.facts = infoOf(sector);
        accountSector(sector);
    }

    // Counts sectors with flagged slots; one that only its trailer bit made invalid is not among
    // them.
    if (flaggedSectors > 0) {
        KIVLOG(WARNING) << "Found " << flaggedSectors << " invalid sectors";
        insertInvalidSectorTimeAdjustments(validBits, ledFlashCounters);
    }
}

void AccelSectorList::loadSectorsFromBytes(const std::vector<std::uint8_t>& bytes, const DatxSensorData& sensorData,
                                           const AccelSectionSettings& sectionSettings)
{
    loadSectorsFromBytes(bytes, sensorData.valid, sensorData.ledFlashCounter, sectionSettings);
}

void AccelSectorList::insertInvalidSectorTimeAdjustments(const DatxSensorData& sensorData) const
{
    insertInvalidSectorTimeAdjustments(sensorData.valid, sensorData.ledFlashCounter);
}

// Logs validity beside the flash counter from sector 1 on, as far as sectors and records both
// reach; the sectors stay unchanged.
void AccelSectorList::insertInvalidSectorTimeAdjustments(const std::vector<bool>& validBits,
                                                         const std::vector<std::uint32_t>& ledFlashCounters) const
{
    const std::size_t records = std::min(validBits.size(), ledFlashCounters.size());
    for (std::size_t i = 1; i < sectors.size() && i < records; ++i)
        KIVLOG(INFO) << i << ": " << (sectors.info(i).valid ? "Valid " : "INVALID ") << ledFlashCounters[i];
}

}  // namespace kiv
