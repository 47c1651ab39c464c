/*
 * Builds a recording in memory and lets a test write straight into its parsed header,
 * accelerometer section and sensor columns. The setters replace or append stored data, after which
 * runFor runs one export by its key and returns the text it wrote. Everything goes through the one
 * recording handle, so a test can change the data and run again on the same scene.
 */
#pragma once
// One analysed recording whose stored sectors, chunks, sensor records and ranges a test
// replaces with the few it writes down, so that a raw export sees exactly those.

#include <memory>
#include <string>
#include <vector>

#include "core/parse/DataChunks/AccelChunk_Compressed.h"
#include "core/parse/DataChunks/AccelChunk_Uncompressed.h"
#include "core/parse/DatxDataSection_Accelerometer.h"
#include "tests/core/exports/ExportScene.h"

namespace kiv::test {

// The fields are copied into the section as they stand. Start and count are not worked out from
// the samples, so a test must give values that agree with each other and with the runs.
struct StoredSector {
    std::vector<std::uint16_t> samples;
    std::uint32_t startSample = 0;
    std::uint32_t sampleCount = 0;
    decltype(AccelSector::runs) runs{};
};

class RawExportScene : public ExportScene {
public:
    // The handle is made first because header(), section() and analyser(handle) all look the
    // recording up by it.
    RawExportScene() : handle(addRecording("rec"))
    {
        header().startDateTime = {2026, 3, 2, 9, 30, 0};
        header().sampleRate = 20;
        // The rate is held in the header and in the section settings; a test that changes one
        // should change the other as well.
        section().settings.sampleRate = 20;
        analyser(handle).startDateTime = header().startDateTime;
    }

    DatxHeader& header() { return manager.getParser(handle).getHeader(); }
    DatxSensorData& sensors() { return manager.getParser(handle).getSensorData(); }
    DatxDataSection_Accelerometer& section()
    {
        // The cast to a reference throws std::bad_cast if the recording holds another kind of data
        // section.
        return dynamic_cast<DatxDataSection_Accelerometer&>(manager.getParser(handle).getDataSection());
    }

    void setSectors(const std::vector<StoredSector>& stored)
    {
        section().sectorList.reset();
        for (const StoredSector& s : stored) {
            AccelSector& sector = section().sectorList.addSector();
            sector.samples = s.samples;
            sector.startSample = s.startSample;
            sector.sampleCount = s.sampleCount;
            sector.runs = s.runs;
        }
    }

    void clearChunks() { section().chunkList.chunks.clear(); }
    // Appends to the chunks already there, so call clearChunks first to see only the new ones. The
    // list owns the chunk; the returned reference lasts until the chunk is removed.
    AccelChunk_Uncompressed& addUncompressed(std::uint32_t start, std::vector<std::uint16_t> samples)
    {
        auto chunk = std::make_unique<AccelChunk_Uncompressed>();
        chunk->startSample = start;
        chunk->samples = std::move(samples);
        return static_cast<AccelChunk_Uncompressed&>(*section().chunkList.chunks.emplace_back(std::move(chunk)));
    }
    // One record standing for `samples` copies of (x, y, z), raw and reduced alike.
    AccelChunk_Compressed& addCompressed(std::uint32_t start, std::uint16_t x, std::uint16_t y, std::uint16_t z,
                                         std::uint16_t samples)
    {
        auto chunk = std::make_unique<AccelChunk_Compressed>();
        chunk->startSample = start;
        // The record stores repetitions after the first sample, so 5 samples are written as 4. The
        // count must be at least 1, since 0 would wrap around to a huge run.
        chunk->rawRecords = {x, y, z, 0, 0, static_cast<std::uint16_t>(samples - 1)};
        chunk->reducedSamples = {x, y, z};
        chunk->reducedRuns = {static_cast<std::uint32_t>(samples - 1)};
        chunk->totalSamples = samples;
        return static_cast<AccelChunk_Compressed&>(*section().chunkList.chunks.emplace_back(std::move(chunk)));
    }

    // One sensor record per battery value, a minute apart.
    void setSensorRecords(const std::vector<std::uint16_t>& battery)
    {
        DatxSensorData& data = sensors();
        data.reset();
        for (std::size_t n = 0; n < battery.size(); ++n) {
            data.addBatteryRecord(static_cast<std::uint32_t>(100 + n), static_cast<std::uint32_t>(n), true);
            data.addBatteryValue(battery[n]);
            // Overwrites the time of the record just added, so that record 0 is at 0 s, record 1
            // at 60 s and record 2 at 120 s.
            data.seconds.back() = static_cast<std::uint32_t>(60 * n);
        }
    }

    std::string runFor(const std::string& key)
    {
        run(key, handle);
        return onlyOutput();
    }

    FileHandle handle;
};

}  // namespace kiv::test
