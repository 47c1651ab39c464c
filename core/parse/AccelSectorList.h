#pragma once
// The decoded sectors of an accelerometer recording, with counters of the damaged ones.
//
// Sectors decoded from a section's bytes are not kept with their slots: the list keeps, per
// sector, what is known of it without them (start, counts, validity, first run marker) and
// the last good sample it was decoded with, and decodes the slots again from the bytes when
// a reader asks. A week of movement would otherwise be held a third time beside its chunks
// and columns. Sectors made elsewhere (".cwa" input, hand-made lists) are added whole; once
// the section's columns hold their samples, such a sector can give up its slots too and
// read them back from the columns (see keepSlotsInColumns).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <limits>
#include <vector>

#include "core/parse/AccelSample.h"
#include "core/parse/AccelSectionSettings.h"
#include "core/parse/AccelSector.h"

namespace kiv {

class DatxSensorData;

class AccelSectorList {
public:
    // What is known of a sector without its slots.
    struct SectorInfo {
        static constexpr std::uint32_t kNoRun = std::numeric_limits<std::uint32_t>::max();
        std::uint32_t startSample = 0;
        std::uint32_t sampleCount = 0;
        std::uint32_t slotCount = 0;
        // Slot of the first run marker; kNoRun when the sector has none.
        std::uint32_t firstRunSlot = kNoRun;
        // Repetitions of all its run markers, and the most that adjacent markers repeat together.
        std::uint32_t runSamples = 0;
        std::uint32_t longestRun = 0;
        bool valid = true;
    };

    // The sectors in order: those decoded from bytes first, then those added whole.
    class Sectors {
    public:
        // Walks the sectors with their slots; a sector held as bytes is decoded into the
        // iterator when it is first dereferenced, so a reference lives until the next step.
        class Iterator {
        public:
            using iterator_category = std::input_iterator_tag;
            using value_type = AccelSector;
            using difference_type = std::ptrdiff_t;
            using pointer = const AccelSector*;
            using reference = const AccelSector&;

            Iterator(const Sectors* sectors, std::size_t index) : sectors_(sectors), index_(index) {}
            reference operator*() const;
            pointer operator->() const { return &**this; }
            Iterator& operator++()
            {
                ++index_;
                return *this;
            }
            bool operator==(const Iterator& other) const { return index_ == other.index_; }
            bool operator!=(const Iterator& other) const { return index_ != other.index_; }

        private:
            const Sectors* sectors_;
            std::size_t index_;
            mutable AccelSector scratch_;
        };

        std::size_t size() const { return fromBytes_.size() + whole_.size(); }
        bool empty() const { return size() == 0; }
        SectorInfo info(std::size_t k) const;
        // Sector k with its slots: a sector added whole as it is, a sector held as bytes
        // decoded into `scratch` and one whose slots are in the columns rebuilt into it
        // (its earlier contents are replaced).
        const AccelSector& at(std::size_t k, AccelSector& scratch) const;
        // Sector k as `at` gives it, except that a sector whose slots are in the columns comes
        // without them (no slot is copied): read them with appendSlots.
        const AccelSector& withoutHeldSlots(std::size_t k, AccelSector& scratch) const;
        // True while sectors are decoded from the section's bytes when asked for.
        bool anyHeldAsBytes() const { return !fromBytes_.empty(); }
        // True when sector k's slots are read back from the columns.
        bool slotsInColumns(std::size_t k) const;
        // Slots [firstSlot, lastSlot] of sector k, three values each, appended to `into`;
        // for a sector whose slots are in the columns, as they were before any mirroring.
        void appendSlots(std::size_t k, std::uint32_t firstSlot, std::uint32_t lastSlot,
                         std::vector<std::uint16_t>& into) const;
        Iterator begin() const { return {this, 0}; }
        Iterator end() const { return {this, size()}; }

    private:
        friend class AccelSectorList;

        // A run marker of a sector whose slots are in the columns: its slot, its repetitions
        // and the column samples that the markers before it take beyond one slot each.
        struct Marker {
            std::uint32_t slot = 0;
            std::uint32_t repetitions = 0;
            std::uint64_t extraBefore = 0;
        };
        // Where a sector added whole finds its slots once it has given them up.
        struct ColumnSlots {
            bool held = false;
            SectorInfo facts;
            std::uint64_t firstColumnSample = 0;
            std::vector<Marker> markers;
        };
        // Samples [first, last] of the first `axes` columns, mirrored as code -> maxCode - code.
        struct Mirror {
            std::uint64_t first = 0;
            std::uint64_t last = 0;
            std::size_t axes = 0;
            std::uint16_t maxCode = 0;
        };

        // A sector decoded from the bytes: what decoding it again needs, and what it gave.
        struct ByteSector {
            SectorInfo facts;
            AccelSample lastGoodBefore{};
            bool trailerValid = true;
        };

        void clear();
        void decode(std::size_t k, AccelSector& into, bool quiet) const;

        const ColumnSlots* heldSlots(std::size_t k) const;
        void rebuildSlots(const ColumnSlots& held, std::uint32_t firstSlot, std::uint32_t lastSlot,
                          std::vector<std::uint16_t>& into) const;

        const std::vector<std::uint8_t>* bytes_ = nullptr;
        AccelSectionSettings settings_;
        std::vector<ByteSector> fromBytes_;
        std::deque<AccelSector> whole_;
        // One per sector added whole once the columns hold slots, empty before.
        std::vector<ColumnSlots> inColumns_;
        const std::vector<std::vector<std::uint16_t>>* columns_ = nullptr;
        std::uint64_t columnSamples_ = 0;
        std::vector<Mirror> mirrors_;
    };

    void reset();
    // `validBits` and `ledFlashCounters` hold one entry per trailer record; sector g takes
    // validity bit g, and sectors beyond the trailer count as valid. The list reads `bytes`
    // again whenever a sector's slots are asked for: they must stay as they are for as long
    // as the list holds those sectors (the data section keeps them as its raw data).
    void loadSectorsFromBytes(const std::vector<std::uint8_t>& bytes, const std::vector<bool>& validBits,
                              const std::vector<std::uint32_t>& ledFlashCounters,
                              const AccelSectionSettings& sectionSettings);
    // The trailer's validity bits and LED-flash counters decide and log each sector's validity.
    void loadSectorsFromBytes(const std::vector<std::uint8_t>& bytes, const DatxSensorData& sensorData,
                              const AccelSectionSettings& sectionSettings);
    // Bytes about to go away cannot back the sectors.
    void loadSectorsFromBytes(const std::vector<std::uint8_t>&& bytes, const std::vector<bool>& validBits,
                              const std::vector<std::uint32_t>& ledFlashCounters,
                              const AccelSectionSettings& sectionSettings) = delete;
    void loadSectorsFromBytes(const std::vector<std::uint8_t>&& bytes, const DatxSensorData& sensorData,
                              const AccelSectionSettings& sectionSettings) = delete;
    // Decodes the sectors held as bytes and keeps them whole: the list no longer needs the bytes.
    void detachFromBytes();
    // The three `columns` were expanded from the sectors, sector k from column sample
    // firstColumnSamples[k] on (a slot a sample, a run marker (0, 0, n) n samples). Sectors
    // added whole, without magnetometer triplets, give up their slots and read them back from
    // the columns, which must stay as long as the list holds those sectors, changed only
    // through columnsMirrored.
    void keepSlotsInColumns(const std::vector<std::vector<std::uint16_t>>& columns,
                            const std::vector<std::uint64_t>& firstColumnSamples);
    // Column samples [first, last] of the first `axes` columns were mirrored (code -> maxCode - code).
    void columnsMirrored(std::uint64_t first, std::uint64_t last, std::size_t axes, std::uint16_t maxCode);
    // Appends a default sector, held whole; the reference stays valid while the list grows.
    AccelSector& addSector();
    void accountSector(const AccelSector& sector);
    void insertInvalidSectorTimeAdjustments(const DatxSensorData& sensorData) const;
    void insertInvalidSectorTimeAdjustments(const std::vector<bool>& validBits,
                                            const std::vector<std::uint32_t>& ledFlashCounters) const;

    AccelSectionSettings settings;
    Sectors sectors;
    std::uint32_t slotCount = 0;
    std::uint32_t totalSamples = 0;
    std::uint32_t flaggedSectors = 0;
    std::uint32_t erasedSectors = 0;
    std::uint32_t zeroSectors = 0;
    std::uint32_t partlyErasedSectors = 0;
    std::uint32_t partlyZeroSectors = 0;
    std::uint32_t partialZeroSectors = 0;
    AccelSample lastGood{};
};

}  // namespace kiv
