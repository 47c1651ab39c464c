/*
 * Turns the sectors of a recording into a time-ordered list of chunks and answers sample-range
 * queries on it. build() walks the sectors once, while openKind_ carries the kind of the last
 * chunk across sector borders, so that a run or a stretch of loose samples can go on in the next
 * sector. Runs that prove short are turned back into samples, and samples just before a run may be
 * taken into it. selectSampleRange() must come before the selected-chunk and channel getters,
 * which read the selection it stores.
 */
#include "core/parse/DataChunks/AccelDataChunkList.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "base/Log.h"
#include "core/parse/AccelSectorList.h"
#include "core/parse/HugePageHint.h"

namespace kiv {

namespace {

// A record early in a sector (its end byte below this) may take in the noisy tail of the
// uncompressed chunk before it.
constexpr std::uint32_t kTrimTailByteLimit = 253;
// Neighbouring compressed chunks whose last and first samples differ by at most this are joined.
constexpr int kJoinDistance = 2;
// Chunks of 10-bit data at 4 g have 128 codes per g and need a wider join tolerance.
constexpr std::uint32_t kWideToleranceCodesPerG = 128;

// Each axis is judged alone and the limit is inclusive: (10, 10, 10) and (12, 12, 12) are within
// 2, (10, 10, 10) and (13, 10, 10) are not.
bool within(const AccelSample& a, const AccelSample& b, int tolerance)
{
    for (int axis = 0; axis < 3; ++axis)
        if (std::abs(int{a[axis]} - int{b[axis]}) > tolerance)
            return false;
    return true;
}

AccelChunk_Uncompressed* asUncompressed(AccelChunk* c)
{
    return c != nullptr && !c->isCompressed() ? static_cast<AccelChunk_Uncompressed*>(c) : nullptr;
}

AccelChunk_Compressed* asCompressed(AccelChunk* c)
{
    return c != nullptr && c->isCompressed() ? static_cast<AccelChunk_Compressed*>(c) : nullptr;
}

}  // namespace

// Gives one view of a sector's slots, whether they lie in its own vector or in the columns, with
// offsets counted in single values, three per slot. It keeps references to the list and the
// sector, so it must not outlive either.
class AccelDataChunkList::SlotValues {
public:
    SlotValues(const AccelSectorList& list, std::size_t k, const AccelSector& sector)
        : sectors_(list.sectors), k_(k), sector_(sector), held_(list.sectors.slotsInColumns(k)),
          size_(held_ ? 3 * std::size_t{list.sectors.info(k).slotCount} : sector.samples.size())
    {
    }

    std::size_t size() const { return size_; }
    std::uint32_t slots() const { return static_cast<std::uint32_t>(size_ / 3); }

    // Values [first, last] appended to `into`; a sector read from the columns gives whole slots.
    void appendTo(std::vector<std::uint16_t>& into, std::size_t first, std::size_t last) const
    {
        // Both ends are inclusive. A range that is reversed or runs past the end appends nothing
        // and raises no error.
        if (first > last || last >= size_)
            return;
        if (!held_) {
            into.insert(into.end(), sector_.samples.begin() + static_cast<std::ptrdiff_t>(first),
                        sector_.samples.begin() + static_cast<std::ptrdiff_t>(last) + 1);
            return;
        }
        if (first % 3 != 0 || last % 3 != 2)
            throw std::logic_error("part of a slot asked of the columns");
        sectors_.appendSlots(k_, static_cast<std::uint32_t>(first / 3), static_cast<std::uint32_t>(last / 3), into);
    }

private:
    const AccelSectorList::Sectors& sectors_;
    std::size_t k_;
    const AccelSector& sector_;
    // Declared ahead of size_ because members are initialised in this order and size_ is worked
    // out from held_.
    bool held_;
    std::size_t size_;
};

AccelDataChunkList::AccelDataChunkList()
    : firstPartialChunk(std::make_unique<AccelChunk_Uncompressed>()),
      lastPartialChunk(std::make_unique<AccelChunk_Uncompressed>())
{
}

// The two totals have to be zeroed here because indexChunks() only adds to them. settings and the
// progress value are left alone.
void AccelDataChunkList::reset()
{
    chunks.clear();
    chunkStarts.clear();
    firstPartialChunk->clear();
    lastPartialChunk->clear();
    totalSamples = 0;
    uncompressedSampleTotal = 0;
    reducedRunTotal = 0;
    firstSelectedChunk = lastSelectedChunk = 0;
    selectedSampleCount = 0;
    calibrated = false;
    openKind_ = AccelChunk::kUncompressed;
}

double AccelDataChunkList::getProgress() const
{
    std::lock_guard lock(progressMutex_);
    return progress_;
}

void AccelDataChunkList::setProgress(double p)
{
    std::lock_guard lock(progressMutex_);
    progress_ = p;
}

// Full scale over twice the range gives codes per g: 10 bits at 4 g is 1024 / 8 = 128 and allows a
// difference of 2, 12 bits at 4 g is 4096 / 8 = 512 and allows 1. A range of 0 would divide by
// zero, so it takes 1 directly.
std::uint32_t AccelDataChunkList::joinTolerance() const
{
    return settings.rangeG != 0 && settings.fullScale() / (2 * settings.rangeG) == kWideToleranceCodesPerG ? 2 : 1;
}

// The limit itself still counts as short: at a sampleRate of 30, 60 samples are short and 61 are
// not. valuesAheadOfRuns() repeats this limit and must change with it.
bool AccelDataChunkList::isShort(const AccelChunk& chunk) const
{
    return chunk.getSampleCount() <= 2 * settings.sampleRate;
}

// Returns the last chunk, adding a new one first when the last is of the other kind. The cast
// holds only while openKind_ matches the type of chunks.back(), so code that replaces the last
// chunk during building must update openKind_ too.
AccelChunk_Uncompressed& AccelDataChunkList::openUncompressed(bool sectorValid)
{
    if (chunks.empty() || openKind_ == AccelChunk::kCompressed) {
        chunks.push_back(std::make_unique<AccelChunk_Uncompressed>());
        openKind_ = AccelChunk::kUncompressed;
    }
    AccelChunk& chunk = *chunks.back();
    chunk.containsInvalidData = chunk.containsInvalidData || !sectorValid;
    return static_cast<AccelChunk_Uncompressed&>(chunk);
}

AccelChunk_Compressed& AccelDataChunkList::openCompressed(bool sectorValid)
{
    if (chunks.empty() || openKind_ == AccelChunk::kUncompressed) {
        chunks.push_back(std::make_unique<AccelChunk_Compressed>());
        openKind_ = AccelChunk::kCompressed;
    }
    AccelChunk& chunk = *chunks.back();
    chunk.containsInvalidData = chunk.containsInvalidData || !sectorValid;
    return static_cast<AccelChunk_Compressed&>(chunk);
}

void AccelDataChunkList::build(const AccelSectorList& sectorList,
                               const std::function<void(const AccelSector&)>& eachSector)
{
    reset();
    if (sectorList.sectors.empty())
        return;
    settings = sectorList.settings;
    totalSamples = sectorList.totalSamples;
    setProgress(0.0);

    // Counted in stored slots, so repetitions are not part of it; it only limits how much room
    // appendSlots() asks for.
    valuesLeft_ = 3 * std::size_t{sectorList.slotCount};
    building_ = &sectorList;
    AccelSector scratch;
    for (nextSector_ = 0; nextSector_ < sectorList.sectors.size();) {
        // Moved on before placing, so that valuesAheadOfRuns() starts at the following sector and
        // not at this one.
        const std::size_t k = nextSector_++;
        const AccelSector& sector = sectorList.sectors.withoutHeldSlots(k, scratch);
        const SlotValues values(sectorList, k, sector);
        valuesLeft_ -= std::min<std::size_t>(valuesLeft_, values.size());
        if (eachSector)
            eachSector(sector);
        if (values.slots() == 0)
            continue;
        if (sector.runs.empty())
            appendSlots(openUncompressed(sector.valid), values, 0, values.size() - 1);
        else
            placeSectorWithRuns(sector, values);
    }
    building_ = nullptr;

    setProgress(0.5);
    // The order from here on matters. Steps that drop chunks or change their counts come first;
    // linkNeighbours() needs reference samples and orientations in place; indexChunks() sets the
    // start samples that mapSectors() compares with the sector ends.
    foldLoneLastSample();
    std::erase_if(chunks, [](const auto& c) { return c->getSampleCount() == 0; });
    releaseSpareCapacity();
    setProgress(0.7);
    for (auto& chunk : chunks)
        chunk->computeStatistics(settings);
    setProgress(0.8);
    linkNeighbours();
    setProgress(0.9);
    indexChunks();
    mapSectors(sectorList);
    setProgress(1.0);
}

// Estimates how many values the open chunk will still receive from later sectors. The walk passes
// through sectors without runs or with short ones only, and ends at the first sector with a longer
// run, counting just the slots before its first marker. At a sampleRate of 30, a longest run of 59
// repetitions makes 60 samples and is counted as expanded, while 60 makes 61 and ends the walk.
std::size_t AccelDataChunkList::valuesAheadOfRuns() const
{
    if (building_ == nullptr)
        return 0;
    std::size_t ahead = 0;
    for (std::size_t i = nextSector_; i < building_->sectors.size(); ++i) {
        const AccelSectorList::SectorInfo sector = building_->sectors.info(i);
        if (sector.firstRunSlot == AccelSectorList::SectorInfo::kNoRun) {
            ahead += 3 * std::size_t{sector.slotCount};
        } else if (std::uint64_t{sector.longestRun} + 1 <= 2 * std::uint64_t{settings.sampleRate}) {
            // Runs this short are expanded back into samples of the same chunk.
            ahead += 3 * (std::size_t{sector.slotCount} + sector.runSamples);
        } else {
            return ahead + 3 * std::size_t{std::min(sector.firstRunSlot, sector.slotCount)};
        }
    }
    return ahead;
}

void AccelDataChunkList::appendSlots(AccelChunk_Uncompressed& chunk, const SlotValues& values, std::size_t first,
                                     std::size_t last)
{
    auto& samples = chunk.samples;
    const std::size_t needed = samples.size() + (last - first + 1);
    if (last >= first && needed > samples.capacity()) {
        // A chunk still open at the end of its sector receives the sectors up to the next run
        // marker, so it is given their room at once instead of being regrown and copied along
        // a long stretch of movement. Past that, growth is capped by what the rest of the
        // recording can still add.
        const bool openAtSectorEnd = last + 1 == values.size();
        const std::size_t planned = needed + (openAtSectorEnd ? valuesAheadOfRuns() : 0);
        // With 600 values held, 300 to add, 210 left in later sectors and the range ending before
        // its sector does, planned is 900 and the cap gives min(1200, 1110) = 1110, so room for
        // 1110 is requested.
        reserveWithHugePages(samples, std::max(planned, std::min(2 * samples.size(), needed + valuesLeft_)));
    }
    values.appendTo(samples, first, last);
}

void AccelDataChunkList::releaseSpareCapacity()
{
    // A chunk planned for more than it finally holds (a run took its last samples) keeps a
    // little room: shrinking would copy the whole chunk to save a few bytes.
    constexpr std::size_t kTolerableSpareFraction = 16;
    for (auto& chunk : chunks) {
        // A capacity of 1600 may keep 100 unused values; 101 make it shrink.
        if (auto* u = asUncompressed(chunk.get());
            u != nullptr && u->samples.capacity() - u->samples.size() > u->samples.capacity() / kTolerableSpareFraction)
            u->samples.shrink_to_fit();
    }
}

// c is the first slot not yet placed and d the slot of the marker at hand, which holds the
// repetition count of the sample before it; the distance between them picks the branch. A marker
// with repetitions leaves c at d + 1, so with ascending keys d does not fall below c. Markers at
// or past the slot count are ignored.
void AccelDataChunkList::placeSectorWithRuns(const AccelSector& sector, const SlotValues& v)
{
    const std::uint32_t slots = v.slots();
    std::vector<std::uint16_t> record;
    std::uint32_t c = 0;
    for (auto it = sector.runs.begin(); it != sector.runs.end() && it->first < slots;) {
        const std::uint32_t d = it->first;
        const std::uint32_t n = it->second;
        if (n == 0) {
            // A marker without repetitions (sectors made elsewhere) is kept as a sample.
            ++it;
        } else if (d == 0) {
            startRunAtSectorStart(n, sector.valid);
            c = 1;
            ++it;
        } else if (d == c) {
            // A marker right after another one continues the same run.
            extendOpenRun(n, sector.valid);
            c += 1;
            ++it;
        } else if (d == c + 1) {
            const std::uint32_t kindBefore = openKind_;
            record.clear();
            // Six values: the sample in slot c and its marker in slot c + 1. The loop condition
            // keeps d below slots, so both lie inside the sector.
            v.appendTo(record, 3 * std::size_t{c}, 3 * std::size_t{c} + 5);
            openCompressed(sector.valid).appendValues(record, 0, 5);
            // With c = 82 the end is 251 and the tail is trimmed; with c = 83 it is 254 and the
            // tail stays. kindBefore is needed because openCompressed() has changed openKind_.
            if (3 * c + 5 < kTrimTailByteLimit && kindBefore == AccelChunk::kUncompressed)
                trimTailOfChunkBeforeLast();
            const auto next = std::next(it);
            // A marker in the very next slot will lengthen this run, so it is too early to judge
            // it short.
            const bool anotherMarkerFollows = next != sector.runs.end() && next->first == c + 2;
            if (!anotherMarkerFollows && isShort(*chunks.back()))
                expandShortCompressed();
            c += 2;
            ++it;
        } else {
            // Slots before the repeated sample are loose. With c = 0 and d = 5, slots 0 to 3
            // (values 0 to 11) are appended, and c = 4 sends the same marker through the d == c +
            // 1 branch.
            appendSlots(openUncompressed(sector.valid), v, 3 * std::size_t{c}, 3 * std::size_t{d - 1} - 1);
            c = d - 1;  // the same marker now follows a single sample
        }
    }
    if (c < slots)
        appendSlots(openUncompressed(sector.valid), v, 3 * std::size_t{c}, v.size() - 1);
}

void AccelDataChunkList::startRunAtSectorStart(std::uint32_t repetitions, bool sectorValid)
{
    if (chunks.empty()) {
        // Nothing was recorded before the run: it repeats the all-zero sample, as the
        // expanded columns do.
        openCompressed(sectorValid).appendRun(AccelSample{0, 0, 0}, repetitions);
        return;
    }
    if (openKind_ == AccelChunk::kCompressed)
        extendOpenRun(repetitions, sectorValid);
    else
        continueRunAtSectorStart(repetitions);
    // Looked up afresh, as the calls above may have added, joined or removed chunks.
    chunks.back()->containsInvalidData = chunks.back()->containsInvalidData || !sectorValid;
}

void AccelDataChunkList::extendOpenRun(std::uint32_t repetitions, bool sectorValid)
{
    auto* open = openKind_ == AccelChunk::kCompressed ? asCompressed(chunks.back().get()) : nullptr;
    // Happens, for example, with markers in slots 0 and 1 when the first made a short run that was
    // expanded at once.
    if (open == nullptr || open->rawRecords.empty()) {
        // The run was already expanded into samples: it starts again from the last sample.
        if (chunks.empty())
            openCompressed(sectorValid).appendRun(AccelSample{0, 0, 0}, repetitions);
        else
            continueRunAtSectorStart(repetitions);
        chunks.back()->containsInvalidData = chunks.back()->containsInvalidData || !sectorValid;
        return;
    }
    open->addToLastRun(repetitions);
    open->containsInvalidData = open->containsInvalidData || !sectorValid;
}

// Makes a run out of the last sample of the open uncompressed chunk and the given repetitions.
// That sample moves from one chunk to the other, so it is not counted twice, and the run takes
// over the donor's invalid flag.
void AccelDataChunkList::continueRunAtSectorStart(std::uint32_t repetitions)
{
    if (openKind_ == AccelChunk::kCompressed)
        return;
    auto* donor = asUncompressed(chunks.back().get());
    const bool donorInvalid = chunks.back()->containsInvalidData;
    AccelChunk_Compressed& run = openCompressed(!donorInvalid);
    if (donor != nullptr && donor->getSampleCount() > 0) {
        const AccelSample repeated = donor->sampleAt(donor->getSampleCount() - 1);
        donor->removeLastSamples(1);
        run.appendVector({repeated[0], repeated[1], repeated[2], 0, 0, static_cast<std::uint16_t>(repetitions)});
    } else {
        run.appendRun(AccelSample{0, 0, 0}, repetitions);
    }
    // If the donor held a single sample it is empty by now, and this call removes it.
    trimTailOfChunkBeforeLast();
    // The run reference may dangle here, since trimming can join the new chunk to an earlier one
    // and destroy it; chunks.back() is the way to reach it from now on.
    if (isShort(*chunks.back()))
        expandShortCompressed();
}

void AccelDataChunkList::trimTailOfChunkBeforeLast()
{
    if (chunks.size() < 2)
        return;
    auto* before = asUncompressed(chunks[chunks.size() - 2].get());
    auto* run = asCompressed(chunks.back().get());
    if (before == nullptr || run == nullptr)
        return;
    trimTail(*before, *run);
    if (before->getSampleCount() == 0)
        removeChunk(chunks.size() - 2);
}

// Walks back from the end of `before` and turns samples close to the run's first record into
// repetitions of it, so their own values are lost. With tolerance 1, a run at 100 and a tail of
// 90, 100, 95, 101, 100 on one axis, 95 is the one stray allowed and 90 ends the walk: four
// samples move.
void AccelDataChunkList::trimTail(AccelChunk_Uncompressed& before, AccelChunk_Compressed& run)
{
    if (run.rawRecords.empty())
        return;
    const auto tolerance = static_cast<int>(joinTolerance());
    const AccelSample r = run.recordSample(0);
    const std::uint32_t count = before.getSampleCount();
    std::uint32_t d = 0;
    bool farSeen = false;
    // The newest sample is taken even when it is far off, as the first stray, so a non-empty chunk
    // gives up at least one sample.
    for (std::uint32_t i = count; i-- > 0;) {
        ++d;
        if (!within(before.sampleAt(i), r, tolerance)) {
            // One stray sample is taken into the run; a second one ends it.
            if (farSeen) {
                --d;
                break;
            }
            farSeen = true;
        }
    }
    if (d > 0) {
        run.addToFirstRun(d);
        before.removeLastSamples(d);
    }
}

// Removes chunk k and joins its former neighbours: two uncompressed ones in any case, two
// compressed ones if the samples at the seam are within kJoinDistance. openKind_ is not updated,
// so k must not be the last chunk during building; the caller here passes the last but one.
void AccelDataChunkList::removeChunk(std::size_t k)
{
    if (k >= chunks.size())
        return;
    chunks.erase(chunks.begin() + static_cast<std::ptrdiff_t>(k));
    if (k == 0 || k >= chunks.size())
        return;
    AccelChunk& earlier = *chunks[k - 1];
    AccelChunk& later = *chunks[k];
    bool joined = false;
    if (auto *a = asCompressed(&earlier), *b = asCompressed(&later); a != nullptr && b != nullptr) {
        if (!a->rawRecords.empty() && !b->rawRecords.empty() &&
            within(a->recordSample(a->recordCount() - 1), b->recordSample(0), kJoinDistance)) {
            a->appendRecords(b->rawRecords);
            joined = true;
        }
    } else if (auto *u = asUncompressed(&earlier), *w = asUncompressed(&later); u != nullptr && w != nullptr) {
        u->appendVector(w->samples);
        joined = true;
    }
    if (joined) {
        // Merged before the erase, which destroys `later`.
        earlier.containsInvalidData = earlier.containsInvalidData || later.containsInvalidData;
        chunks.erase(chunks.begin() + static_cast<std::ptrdiff_t>(k));
    }
}

// Writes the last chunk's run out as samples at the end of the uncompressed chunk before it, or in
// a new chunk if the one before is compressed too. A run that is the very first chunk stays
// compressed, however short.
void AccelDataChunkList::expandShortCompressed()
{
    if (chunks.size() < 2)
        return;
    auto* run = asCompressed(chunks.back().get());
    if (run == nullptr)
        return;
    const std::vector<std::uint16_t> samples = run->getUncompressedSamples();
    const bool invalid = run->containsInvalidData;
    chunks.pop_back();
    auto* before = asUncompressed(chunks.back().get());
    if (before == nullptr) {
        chunks.push_back(std::make_unique<AccelChunk_Uncompressed>());
        before = static_cast<AccelChunk_Uncompressed*>(chunks.back().get());
    }
    before->appendVector(samples);
    before->containsInvalidData = before->containsInvalidData || invalid;
    // Keeps openKind_ in step, so the next loose samples extend this same chunk.
    openKind_ = AccelChunk::kUncompressed;
}

void AccelDataChunkList::foldLoneLastSample()
{
    if (chunks.size() < 2)
        return;
    auto* last = asUncompressed(chunks.back().get());
    auto* before = asCompressed(chunks[chunks.size() - 2].get());
    if (last == nullptr || before == nullptr || last->getSampleCount() != 1 || before->rawRecords.empty())
        return;
    // The lone sample counts as one more repetition, whatever its value.
    chunks.pop_back();
    before->addToLastRun(1);
}

// Compares each compressed chunk with the compressed one before it, even with loose samples in
// between. The join flags are set here but not cleared, which suits chunks newly made by build().
void AccelDataChunkList::linkNeighbours()
{
    const auto tolerance = static_cast<int>(joinTolerance());
    AccelChunk_Compressed* previous = nullptr;
    for (std::size_t j = 0; j < chunks.size(); ++j) {
        auto* next = asCompressed(chunks[j].get());
        if (next == nullptr)
            continue;
        if (previous != nullptr) {
            if (within(previous->referenceSample, next->referenceSample, tolerance)) {
                previous->joinCompNext = true;
                next->joinCompPrev = true;
            }
            if (auto* between = j > 0 ? asUncompressed(chunks[j - 1].get()) : nullptr) {
                between->prevCompressedSample = previous->referenceSample;
                between->nextCompressedSample = next->referenceSample;
                // The cast rounds to float precision although the field is a double, so the value
                // may differ slightly from the orientation it came from.
                between->prevCompressedPitch = static_cast<float>(previous->orientation.pitch);
                between->prevCompressedRoll = static_cast<float>(previous->orientation.roll);
                between->nextCompressedPitch = static_cast<float>(next->orientation.pitch);
                between->nextCompressedRoll = static_cast<float>(next->orientation.roll);
            }
        }
        previous = next;
    }
}

// Chunk starts are running sums: counts of 100, 150 and 50 give 0, 100 and 250.
void AccelDataChunkList::indexChunks()
{
    chunkStarts.clear();
    chunkStarts.reserve(chunks.size());
    std::uint32_t sum = 0;
    for (auto& chunk : chunks) {
        chunk->startSample = sum;
        chunkStarts.push_back(sum);
        if (chunk->isCompressed())
            reducedRunTotal += chunk->getReducedRunCount();
        else
            uncompressedSampleTotal += chunk->getSampleCount();
        sum += chunk->getSampleCount();
    }
}

// Both lists are in time order, so ci only moves forward. With chunks ending at samples 99 and
// 249, sector ends 59, 149 and 249 go to chunks 0, 1 and 1. A chunk in which no sector ends gets
// no entry.
void AccelDataChunkList::mapSectors(const AccelSectorList& sectorList)
{
    std::size_t ci = 0;
    for (std::size_t i = 0; i < sectorList.sectors.size() && ci < chunks.size(); ++i) {
        const AccelSectorList::SectorInfo sector = sectorList.sectors.info(i);
        // A sector without samples ends nowhere; it must not end the map for the rest.
        if (sector.sampleCount == 0)
            continue;
        const std::uint32_t end = sector.startSample + sector.sampleCount - 1;
        // The sector ends in the first chunk that reaches its last sample.
        while (ci < chunks.size() && end > chunks[ci]->lastSample())
            ++ci;
        if (ci == chunks.size())
            break;
        AccelChunk& chunk = *chunks[ci];
        if (end >= chunk.startSample) {
            chunk.sectorEnds.push_back(end);
            chunk.sectorIndices.push_back(static_cast<std::uint32_t>(i));
        }
    }
}

std::uint32_t AccelDataChunkList::chunkIndexOf(std::uint32_t sample) const
{
    // The last chunk starting at or before the sample.
    const auto it = std::upper_bound(chunkStarts.begin(), chunkStarts.end(), sample);
    // With starts 0, 100 and 250, sample 100 puts `it` at index 2 and gives chunk 1. A sample past
    // the end of the recording gives the last chunk.
    return it == chunkStarts.begin() ? 0 : static_cast<std::uint32_t>(it - chunkStarts.begin() - 1);
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> AccelDataChunkList::findChunkRange(
    std::uint32_t firstSample, std::uint32_t lastSample) const
{
    if (chunks.empty())
        return std::nullopt;
    // Only firstSample is checked against the total; a lastSample past the end resolves to the
    // last chunk.
    if (lastSample < firstSample || totalSamples == 0 || firstSample > totalSamples - 1)
        throw InvalidChunkRangeSelection();
    return std::make_pair(chunkIndexOf(firstSample), chunkIndexOf(lastSample));
}

std::unique_ptr<AccelChunk> AccelDataChunkList::createChunkCopy(std::uint32_t index, std::uint32_t firstSample,
                                                                std::uint32_t lastSample) const
{
    if (index >= chunks.size())
        throw InvalidChunkIndex();
    const AccelChunk& source = *chunks[index];
    std::unique_ptr<AccelChunk> copy;
    if (source.isCompressed())
        copy = std::make_unique<AccelChunk_Compressed>();
    else
        copy = std::make_unique<AccelChunk_Uncompressed>();
    // A refused range is logged rather than passed on, so the caller gets a non-null chunk either
    // way.
    try {
        copy->copyRange(source, firstSample, lastSample);
    } catch (const AccelChunk::InvalidChunkCopy&) {
        KIVLOG(WARNING) << (source.isCompressed() ? "Invalid compressed chunk copy" : "Invalid uncompressed chunk copy");
    }
    return copy;
}

void AccelDataChunkList::selectSampleRange(std::uint32_t firstSample, std::uint32_t lastSample)
{
    // Cleared before the checks, so after a throw the selection counts as empty.
    firstSelectedChunk = lastSelectedChunk = 0;
    selectedSampleCount = 0;
    if (totalSamples == 0 || chunks.empty() || lastSample < firstSample || lastSample > totalSamples - 1)
        throw InvalidChunkRangeSelection();
    const std::uint32_t first = chunkIndexOf(firstSample);
    const std::uint32_t last = chunkIndexOf(lastSample);
    firstPartialChunk->clear();
    lastPartialChunk->clear();
    // Within one chunk both partial chunks hold the same range, and getSelectedChunk(0) returns
    // the first.
    if (first == last) {
        firstPartialChunk = createChunkCopy(first, firstSample, lastSample);
        lastPartialChunk = createChunkCopy(first, firstSample, lastSample);
    } else {
        firstPartialChunk = createChunkCopy(first, firstSample, chunks[first]->lastSample());
        lastPartialChunk = createChunkCopy(last, chunks[last]->startSample, lastSample);
    }
    firstSelectedChunk = first;
    lastSelectedChunk = last;
    selectedSampleCount = lastSample - firstSample + 1;
}

std::uint32_t AccelDataChunkList::getSelectedChunkCount() const
{
    return selectedSampleCount == 0 ? 0 : lastSelectedChunk - firstSelectedChunk + 1;
}

// The first and last selected chunks come back as cut copies, those between as the stored chunks.
// k is checked against the whole list and not the selection, so callers keep it below
// getSelectedChunkCount(). A reference to a cut copy dies with the next successful
// selectSampleRange().
const AccelChunk& AccelDataChunkList::getSelectedChunk(std::uint32_t k) const
{
    const std::uint64_t index = std::uint64_t{firstSelectedChunk} + k;
    if (index >= chunks.size())
        throw InvalidChunkIndex();
    if (k == 0)
        return *firstPartialChunk;
    if (index == lastSelectedChunk)
        return *lastPartialChunk;
    return *chunks[index];
}

void AccelDataChunkList::extractChannels(const AccelChunk::AxisSelection& wanted, std::uint32_t count,
                                         std::vector<std::uint16_t>& x, std::vector<std::uint16_t>& y,
                                         std::vector<std::uint16_t>& z) const
{
    std::vector<std::uint16_t>* columns[3] = {&x, &y, &z};
    // Columns of axes not wanted are left untouched. If the selection holds fewer than count
    // samples, the rest of a wanted column is not written after this resize.
    for (int axis = 0; axis < 3; ++axis)
        if (wanted[axis])
            columns[axis]->resize(count);
    std::size_t pos = 0;
    const auto put = [&](const std::uint32_t* s, std::uint64_t copies) {
        const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(pos + copies, count));
        for (int axis = 0; axis < 3; ++axis)
            if (wanted[axis])
                std::fill(columns[axis]->begin() + static_cast<std::ptrdiff_t>(pos),
                          columns[axis]->begin() + static_cast<std::ptrdiff_t>(end), static_cast<std::uint16_t>(s[axis]));
        pos = end;
    };
    const std::uint32_t selected = getSelectedChunkCount();
    for (std::uint32_t k = 0; k < selected && pos < count; ++k) {
        const AccelChunk& chunk = getSelectedChunk(k);
        if (const auto* run = dynamic_cast<const AccelChunk_Compressed*>(&chunk)) {
            const std::vector<std::uint32_t> records = run->getRecords();
            // The sixth value counts repetitions beyond the first sample: a record of (10, 20, 30)
            // with 4 there fills 5 entries.
            for (std::size_t r = 0; r + 5 < records.size() && pos < count; r += 6)
                put(&records[r], std::uint64_t{records[r + 5]} + 1);
        } else {
            const auto& samples = static_cast<const AccelChunk_Uncompressed&>(chunk).samples;
            for (std::size_t i = 0; i + 2 < samples.size() && pos < count; i += 3) {
                for (int axis = 0; axis < 3; ++axis)
                    if (wanted[axis])
                        (*columns[axis])[pos] = samples[i + axis];
                ++pos;
            }
        }
    }
}

void AccelDataChunkList::getChannels(std::vector<std::uint16_t>& x, std::vector<std::uint16_t>& y,
                                     std::vector<std::uint16_t>& z) const
{
    // With nothing selected the count is 0 and all three columns are emptied.
    extractChannels({true, true, true}, selectedSampleCount, x, y, z);
}

}  // namespace kiv
