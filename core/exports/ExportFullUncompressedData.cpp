/*
 * Writes one text row per raw accelerometer sample, with the event code and the latest sensor
 * readings beside the three axes. prepare has to run first: it checks that the data lines up and
 * sets the start time, rates and last sample index that writeRawRows relies on. The writing loop
 * then moves three cursors along one sample index, for data chunks, for sectors with their sensor
 * records, and for analysis ranges. Each cursor has a helper that works out the sample at which it
 * next moves on.
 */
#include "core/exports/ExportFullUncompressedData.h"

#include "core/exports/ExportDataMismatch.h"
#include "core/exports/accelerometerExports.h"
#include "core/exports/exportCells.h"
#include "core/exports/sensorRecords.h"
#include "core/exports/isThreeAxisAccelerometer.h"
#include "core/parse/DatxDataSection_Accelerometer.h"
#include "core/ui/KivFileManager.h"

namespace kiv {

namespace {

// Rows gather here and go to the stream in blocks; a week at 20 Hz is twelve million of them.
constexpr std::size_t kBlockBytes = 1 << 16;

// Adds up the samples and insists that the chunks join without gap or overlap: after a first chunk
// of 100 samples the next must start at 100. The writing loop changes chunk by start sample but
// reads by position within the chunk, so a gap would take it past the end of the expanded data. An
// empty chunk is accepted, and the next one then has the same start.
std::uint32_t chunkListSamples(const AccelDataChunkList& chunks)
{
    std::uint32_t total = 0;
    for (const auto& chunk : chunks.chunks) {
        if (chunk->startSample != total)
            throw ExportDataMismatch("chunk at sample " + std::to_string(chunk->startSample) + " follows " +
                                     std::to_string(total) + " samples");
        total += chunk->getSampleCount();
    }
    return total;
}

}  // namespace

ExportFullUncompressedData::ExportFullUncompressedData(std::string key) : KivExportIndividualRaw(std::move(key))
{
    fileTag = "FullUncompressedData";
    columnTitles = {"Time(approx)", "Event Type", "Accel X", "Accel Y",     "Accel Z",    "Mag X",
                    "Mag Y",        "Mag Z",      "Barometer", "Temperature", "Battery (V)"};
}

const char* ExportFullUncompressedData::eventTypeText(KivRangeType type)
{
    // Cycling and travelling have no code of their own in this file.
    switch (type) {
    case RANGE_CYCLING:
    case RANGE_SEATED_TRANSPORT: return "-1";
    default: return eventCodeText(type);
    }
}

bool ExportFullUncompressedData::canExport(KivFileManager& manager, FileHandle handle)
{
    return isThreeAxisAccelerometer(manager.getParser(handle).getDataSection());
}

void ExportFullUncompressedData::prepare(KivFileManager& manager, FileHandle handle)
{
    const DatxFileParser& parser = manager.getParser(handle);
    const DatxDataSection_Accelerometer& section = accelerometerSection(parser);
    const KivAnalyser& analyser = manager.getAnalyser(handle);
    const KivRangeDataList_Fast& ranges = analyser.getMainRanges();
    fullStart = analyser.startDateTime;
    // The cast drops the fraction, so a frequency below 1 Hz becomes 0 and is refused further
    // down.
    rangeFrequency = static_cast<std::uint32_t>(ranges.sampleFrequency);
    dataRate = section.settings.sampleRate;
    lastSampleIndex = 0;
    // With nothing to export the checks below are skipped; writeRawRows makes the same test and
    // writes no rows.
    if (ranges.empty() || section.sectorList.sectors.empty() || section.chunkList.chunks.empty())
        return;
    const std::uint32_t total = chunkListSamples(section.chunkList);
    lastSampleIndex = total == 0 ? 0 : total - 1;
    requireSampleRate(dataRate);
    // applyRangeRule divides by this frequency.
    if (rangeFrequency == 0)
        throw ExportDataMismatch("ranges without a sample frequency");
    const DatxSensorData& data = parser.getSensorData();
    const std::size_t records = sensorRecordCount(data);
    requireSensorColumn(data.batteryValue, records, "battery");
    // These columns are read only for extended records, so only then must they match the record
    // count.
    if (parser.getHeader().extendedPayload) {
        requireSensorColumn(data.magnetometer, records, "magnetometer");
        requireSensorColumn(data.barometerInteger, records, "barometer");
        requireSensorColumn(data.barometerFraction, records, "barometer fraction");
    }
}

// Converts the next range's start from the analysis rate to the data rate: at 20 Hz data and 10 Hz
// ranges, a range starting at 300 starts at sample 600. The last range has no successor and uses
// the last sample index instead.
void ExportFullUncompressedData::applyRangeRule(const KivRangeDataList_Fast& ranges)
{
    if (currentRange + 1 >= ranges.count())
        nextRangeStart = lastSampleIndex;
    else
        nextRangeStart = dataRate / rangeFrequency * ranges.range(currentRange + 1).firstSample;
}

// Makes chunk k current and restarts the position within it. Past the last chunk it changes
// nothing, so the samples already loaded stay in use for the rows still to come.
void ExportFullUncompressedData::loadChunk(const AccelDataChunkList& chunks, std::uint32_t k)
{
    if (k >= chunks.chunks.size())
        return;
    nextChunkStart = k + 1 == chunks.chunks.size() ? lastSampleIndex : chunks.chunks[k + 1]->startSample;
    chunkSamples = chunks.chunks[k]->expandedSamples();
    chunkPosition = 0;
    // A compressed chunk counts its samples apart from its records; the rows trust the count.
    if (chunkSamples.size() / 3 < chunks.chunks[k]->getSampleCount())
        throw ExportDataMismatch("chunk " + std::to_string(k) + " holds " + std::to_string(chunkSamples.size() / 3) +
                                 " of its " + std::to_string(chunks.chunks[k]->getSampleCount()) + " samples");
}

void ExportFullUncompressedData::applySectorRule(const AccelSectorList& sectors, std::uint32_t k)
{
    if (k >= sectors.sectors.size())
        return;
    if (k + 1 == sectors.sectors.size()) {
        sectorEnd = lastSampleIndex;
        return;
    }
    const AccelSectorList::SectorInfo sector = sectors.sectors.info(k);
    // An inclusive end: a sector of 240 samples starting at 240 ends at 479. An empty sector gets
    // 0, which has already been passed, so the loop leaves it after the next row.
    sectorEnd = sector.sampleCount == 0 ? 0 : sector.startSample + sector.sampleCount - 1;
}

// Past the last record the previous readings and their text stay in force.
// hasExtendedSensorRecords and hasTemperature must be set before the call, as they decide which
// columns are read.
void ExportFullUncompressedData::loadSensorRecord(const DatxSensorData& data, std::size_t n)
{
    if (n >= sensorRecordCount(data))
        return;
    batteryVolts = static_cast<float>(data.batteryValue[n]) / kBatteryCountsPerVolt;
    if (!hasExtendedSensorRecords) {
        magX = magY = magZ = 0;
        barometer = 0.0f;
        temperature = 0.0f;
    } else {
        magX = data.magnetometer[n][0];
        magY = data.magnetometer[n][1];
        magZ = data.magnetometer[n][2];
        barometer = static_cast<float>(data.barometerFraction[n]) * kBarometerFractionScale +
                    static_cast<float>(data.barometerInteger[n]);
        temperature = hasTemperature ? temperatureDegrees(static_cast<float>(data.temperatureValue[n])) : 0.0f;
    }
    formatSensorCells();
}

// The readings change only with a new record, so their six cells are made once and reused for many
// rows. The text starts with a separator and ends with the line break, which makes it the tail of
// a complete row.
void ExportFullUncompressedData::formatSensorCells()
{
    sensorCells_.clear();
    for (const std::int32_t m : {magX, magY, magZ}) {
        sensorCells_ += separator;
        appendInteger(sensorCells_, m);
    }
    sensorCells_ += separator;
    appendFixed(sensorCells_, barometer, 3);
    sensorCells_ += separator;
    appendFixed(sensorCells_, temperature, 2);
    sensorCells_ += separator;
    appendFixed(sensorCells_, batteryVolts, 2);
    sensorCells_ += '\n';
}

void ExportFullUncompressedData::writeRawRows(std::ostream& out, KivFileManager& manager, FileHandle handle)
{
    const DatxFileParser& parser = manager.getParser(handle);
    const DatxDataSection_Accelerometer& section = accelerometerSection(parser);
    const KivRangeDataList_Fast& ranges = manager.getAnalyser(handle).getMainRanges();
    const AccelSectorList& sectors = section.sectorList;
    const AccelDataChunkList& chunks = section.chunkList;
    const DatxSensorData& data = parser.getSensorData();
    if (ranges.empty() || sectors.sectors.empty() || chunks.chunks.empty())
        return;

    sectorIndex = 0;
    chunkIndex = 0;
    hasExtendedSensorRecords = parser.getHeader().extendedPayload;
    applySectorRule(sectors, 0);
    loadChunk(chunks, 0);
    currentRange = 0;
    applyRangeRule(ranges);
    // Temperature is optional, unlike the columns checked in prepare: if its length does not fit,
    // the cell shows zero.
    hasTemperature = !data.temperatureValue.empty() && data.temperatureValue.size() == data.ledFlashCounter.size();
    // loadSensorRecord returns before formatting when there are no records; without this call the
    // rows would then have no sensor cells and no line break.
    formatSensorCells();
    loadSensorRecord(data, 0);

    std::string block;
    // The block is flushed only after a whole row has been added, so it can run over the limit;
    // the extra room avoids a reallocation for that.
    block.reserve(kBlockBytes + 256);
    int timeSeconds = -1;
    std::string timeCell;
    const char* eventText = eventTypeText(ranges.range(currentRange).type);
    for (std::uint32_t i = 0; i <= lastSampleIndex; ++i) {
        // The stamp moves once a second or so; its text is made only when it does.
        const int seconds = sampleSeconds(i, dataRate);
        if (seconds != timeSeconds) {
            timeSeconds = seconds;
            timeCell = dateTimeCell(fullStart, seconds) + separator;
        }
        block += timeCell;
        block += eventText;
        // The samples are stored as x, y, z in turn, so position 4 in the chunk begins at element
        // 12.
        const std::size_t p = 3 * static_cast<std::size_t>(chunkPosition);
        for (int axis = 0; axis < 3; ++axis) {
            block += separator;
            appendInteger(block, chunkSamples[p + axis]);
        }
        block += sensorCells_;
        ++chunkPosition;
        if (block.size() >= kBlockBytes) {
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
            block.clear();
        }

        // The tests from here on look at the sample after the one just written, so a change takes
        // effect with the next row.
        if (i + 1 >= sectorEnd) {
            loadSensorRecord(data, sectorIndex);
            ++sectorIndex;
            applySectorRule(sectors, sectorIndex);
        }
        // An empty chunk hands over at the same sample as the one before it.
        while (i + 1 >= nextChunkStart && chunkIndex < chunks.chunks.size()) {
            ++chunkIndex;
            loadChunk(chunks, chunkIndex);
        }
        if (i + 1 >= nextRangeStart) {
            if (++currentRange >= ranges.count())
                break;
            applyRangeRule(ranges);
            eventText = eventTypeText(ranges.range(currentRange).type);
        }
    }
    // Writes the rows gathered since the last full block; without it the end of the file would be
    // lost.
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

}  // namespace kiv
