#pragma once
// Accelerometer samples of the motiKIV loggers (every device code without a section of its
// own): the sample bytes decoded into sectors, chunks and, for loggers with a magnetometer,
// magnetometer chunks, and expanded into one column per axis.

#include <cstdint>
#include <vector>

#include "core/parse/AccelSectionSettings.h"
#include "core/parse/AccelSectorList.h"
#include "core/parse/DataChunks/AccelDataChunkList.h"
#include "core/parse/DataChunks/MagData/MagDataChunkList.h"
#include "core/parse/DatxDataSection.h"

namespace kiv {

class DatxDataSection_Accelerometer : public DatxDataSection {
public:
    DatxDataSection_Accelerometer() : DatxDataSection(DATX_SECTION_ACCELEROMETER) {}

    void reset() override;
    double getProgress() const override;
    // Writes samples [firstSample, lastSample] in the sector byte format, then "tail".
    void extractRange(std::ostream& out, std::uint64_t firstSample, std::uint64_t lastSample) override;
    bool read(std::istream& in, std::uint32_t fileLength, DatxHeader& header, DatxSensorData& sensorData) override;
    // Takes over the sectors of a recording decoded elsewhere (".cwa" input). They are
    // moved in: a whole recording in one sector is not worth holding twice.
    void adoptSectorList(AccelSectorList&& list);
    // Mirrors column samples [first, last] of the first `axes` columns (code -> maxCode - code),
    // so that sectors reading their slots from the columns still give what was recorded.
    void mirrorColumns(std::uint32_t first, std::uint32_t last, std::size_t axes, std::uint16_t maxCode);

    static AccelSectionSettings settingsFromHeader(const DatxHeader& header, const AccelSectionSettings& previous);

    AccelSectionSettings settings;
    AccelSectorList sectorList;
    AccelDataChunkList chunkList;
    MagDataChunkList magChunkList;
    std::vector<std::vector<std::uint16_t>> channels;

private:
    void prepareColumns();
    void oneAxisPass(const std::vector<std::uint8_t>& bytes, std::size_t dataEnd, std::uint32_t headerSampleCount,
                     double start, double span);
    // `magnetometer`: the magnetometer chunks are built in the same walk over the sectors.
    void buildChunksAndColumns(double start, double span, bool magnetometer);
    // False when the recording is too long to be expanded into columns.
    bool reserveColumns();
    void appendToColumns(const AccelSector& sector, AccelSample& previous);
    void finishColumns();
    void writeChunk(std::ostream& out, const AccelChunk& chunk) const;
};

}  // namespace kiv
