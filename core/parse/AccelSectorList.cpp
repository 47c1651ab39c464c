#include "core/parse/AccelSectorList.h"

#include <algorithm>

#include "base/Log.h"
#include "core/parse/DatxSensorData.h"

namespace kiv {

void AccelSectorList::reset()
{
    sectors.clear();
    slotCount = 0;
    totalSamples = 0;
    flaggedSectors = erasedSectors = zeroSectors = 0;
    partlyErasedSectors = partlyZeroSectors = partialZeroSectors = 0;
}

AccelSector& AccelSectorList::addSector() { return sectors.emplace_back(); }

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

    AccelSector::LoadParams params;
    params.settings = settings;
    std::size_t sectorIndex = 0;
    for (std::size_t offset = 0; offset < bytes.size(); offset += settings.dataBytesPerSector, ++sectorIndex) {
        params.lastGood = lastGood;
        params.payloadBytes = static_cast<std::uint32_t>(
            std::min<std::size_t>(settings.dataBytesPerSector, bytes.size() - offset));
        params.valid = sectorIndex < validBits.size() ? validBits[sectorIndex] : true;
        AccelSector& sector = addSector();
        sector.loadFromBytes(bytes, offset, params);
        if (sector.valid)
            lastGood = sector.lastGood;
        sector.startSample = totalSamples;
        accountSector(sector);
    }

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

void AccelSectorList::insertInvalidSectorTimeAdjustments(const std::vector<bool>& validBits,
                                                         const std::vector<std::uint32_t>& ledFlashCounters) const
{
    const std::size_t records = std::min(validBits.size(), ledFlashCounters.size());
    for (std::size_t i = 1; i < sectors.size() && i < records; ++i)
        KIVLOG(INFO) << i << ": " << (sectors[i].valid ? "Valid " : "INVALID ") << ledFlashCounters[i];
}

}  // namespace kiv
