#pragma once
// One line per accelerometer sample of a recording: its posture class from the analysis and
// the magnetometer, barometer, temperature and battery values in force at that sample. Four
// sequences are walked in step: the chunks' samples, the main ranges, the sectors (one sensor
// record each) and the sensor records.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "core/analysis/KivRangeType.h"
#include "core/exports/KivExportIndividualRaw.h"

namespace kiv {

class AccelDataChunkList;
class AccelSectorList;
class DatxSensorData;
class KivRangeDataList_Fast;

class ExportFullUncompressedData : public KivExportIndividualRaw {
public:
    static constexpr const char* kKey = "EXPORT_FULL_UNCOMPRESSED_DATA";

    explicit ExportFullUncompressedData(std::string key);

    bool canExport(KivFileManager& manager, FileHandle handle) override;
    // ExportDataMismatch when the chunks do not follow on from one another, a sensor column is
    // shorter than the records or the ranges have no frequency: the walk would leave its data.
    void prepare(KivFileManager& manager, FileHandle handle) override;
    void writeRawRows(std::ostream& out, KivFileManager& manager, FileHandle handle) override;

    // The activity code of a range type as this file writes it.
    static const char* eventTypeText(KivRangeType type);

    DateTime fullStart;
    std::uint32_t rangeFrequency = 0;
    std::uint32_t dataRate = 0;
    std::uint32_t lastSampleIndex = 0;
    std::uint32_t sectorIndex = 0;
    std::size_t currentRange = 0;
    std::uint32_t nextRangeStart = 0;
    std::uint32_t chunkIndex = 0;
    std::uint32_t nextChunkStart = 0;
    std::vector<std::uint16_t> chunkSamples;
    std::uint32_t chunkPosition = 0;
    std::uint32_t sectorEnd = 0;
    bool hasExtendedSensorRecords = false;
    std::int32_t magX = 0;
    std::int32_t magY = 0;
    std::int32_t magZ = 0;
    float barometer = 0.0f;
    float batteryVolts = 0.0f;
    float temperature = 0.0f;
    bool hasTemperature = true;

private:
    void applyRangeRule(const KivRangeDataList_Fast& ranges);
    void loadChunk(const AccelDataChunkList& chunks, std::uint32_t k);
    void applySectorRule(const AccelSectorList& sectors, std::uint32_t k);
    void loadSensorRecord(const DatxSensorData& data, std::size_t n);
    void formatSensorCells();

    // The cells that change only now and then, kept as text between their changes.
    std::string sensorCells_;
};

}  // namespace kiv
