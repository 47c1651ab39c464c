#pragma once
// The decoded sectors of an accelerometer recording, with counters of the damaged ones.

#include <cstdint>
#include <deque>
#include <vector>

#include "core/parse/AccelSample.h"
#include "core/parse/AccelSectionSettings.h"
#include "core/parse/AccelSector.h"

namespace kiv {

class DatxSensorData;

class AccelSectorList {
public:
    void reset();
    // `validBits` and `ledFlashCounters` hold one entry per trailer record; sector g takes
    // validity bit g, and sectors beyond the trailer count as valid.
    void loadSectorsFromBytes(const std::vector<std::uint8_t>& bytes, const std::vector<bool>& validBits,
                              const std::vector<std::uint32_t>& ledFlashCounters,
                              const AccelSectionSettings& sectionSettings);
    // The trailer's validity bits and LED-flash counters decide and log each sector's validity.
    void loadSectorsFromBytes(const std::vector<std::uint8_t>& bytes, const DatxSensorData& sensorData,
                              const AccelSectionSettings& sectionSettings);
    // Appends a default sector; the reference stays valid while the list grows.
    AccelSector& addSector();
    void accountSector(const AccelSector& sector);
    void insertInvalidSectorTimeAdjustments(const DatxSensorData& sensorData) const;
    void insertInvalidSectorTimeAdjustments(const std::vector<bool>& validBits,
                                            const std::vector<std::uint32_t>& ledFlashCounters) const;

    AccelSectionSettings settings;
    std::deque<AccelSector> sectors;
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
