#pragma once
// The decoded sectors of an accelerometer recording, with counters of the damaged ones.
//
// Sectors decoded from a section's bytes are not kept with their slots: the list keeps, per
// sector, what is known of it without them (start, counts, validity, first run marker) and
// the last good sample it was decoded with, and decodes the slots again from the bytes when
// a reader asks. A week of movement would otherwise be held a third time beside its chunks
// and columns. Sectors made elsewhere (".cwa" input, hand-made lists) are added whole.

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
        // decoded into `scratch` (whose earlier contents are replaced).
        const AccelSector& at(std::size_t k, AccelSector& scratch) const;
        Iterator begin() const { return {this, 0}; }
        Iterator end() const { return {this, size()}; }

    private:
        friend class AccelSectorList;

        // A sector decoded from the bytes: what decoding it again needs, and what it gave.
        struct ByteSector {
            SectorInfo facts;
            AccelSample lastGoodBefore{};
            bool trailerValid = true;
        };

        void clear();
        void decode(std::size_t k, AccelSector& into, bool quiet) const;

        const std::vector<std::uint8_t>* bytes_ = nullptr;
        AccelSectionSettings settings_;
        std::vector<ByteSector> fromBytes_;
        std::deque<AccelSector> whole_;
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
