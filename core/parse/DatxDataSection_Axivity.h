#pragma once
// Data blocks of an Axivity ".cwa" file, read into one accelerometer sector: the start and
// stop come from the block time stamps, the header is checked against the first valid
// block, the samples are unpacked, the sample clock's drift against the stamps is
// corrected block by block and still periods are compressed into runs. The accelerometer
// section then adopts the sector list.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/parse/AccelSectionSettings.h"
#include "core/parse/AccelSectorList.h"
#include "core/parse/AxivitySampleWriter.h"
#include "core/parse/CwaBlock.h"
#include "core/parse/CwaBlockReader.h"
#include "core/parse/DatxDataSection.h"

namespace kiv {

class DatxDataSection_Axivity : public DatxDataSection {
public:
    static constexpr std::size_t kHeaderBlockLength = 1024;

    DatxDataSection_Axivity();

    // Checks the ".cwa" header block (at least 1024 bytes) into `header`; returns 2, 5 (no
    // ".cwa" signature) or 7 (unknown format).
    static int decodeHeaderBlock(const std::vector<std::uint8_t>& block, DatxHeader& header);

    void reset() override;
    // False unless the data after the header is a positive whole number of blocks.
    bool read(std::istream& in, std::uint32_t fileLength, DatxHeader& header, DatxSensorData& sensorData) override;
    void decodeBlocks(CwaBlockReader& blocks, DatxHeader& header);

    std::uint32_t samplesPerBlock = 0;
    int nominalBlockMilliseconds = 0;
    int stillThreshold = 0;
    std::uint32_t minimumRunSamples = 0;
    AccelSectionSettings settings;
    AccelSectorList sectorList;

private:
    // Index of the first block with a valid time, if any.
    std::optional<std::size_t> readStartTimeAndDataStats(CwaBlockReader& blocks, DatxHeader& header);
    void getStatsFromFirstValidSector(const CwaBlock& block, DatxHeader& header);
    void readStopTime(CwaBlockReader& blocks, DatxHeader& header) const;
    void unpackBlocks(CwaBlockReader& blocks, const DatxHeader& header,
                      std::optional<std::size_t> firstValid);
    void storeSector(const DatxHeader& header);

    AxivitySampleWriter writer_;
};

}  // namespace kiv
