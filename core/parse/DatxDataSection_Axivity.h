#pragma once
// Data blocks of an Axivity ".cwa" file, read into one accelerometer sector: blocks that are
// damaged, erased or out of time are skipped, the start and stop come from the block time
// stamps, the header is checked against the first valid block, the samples are unpacked,
// the sample clock's drift against the stamps is corrected block by block, gaps where the
// logger recorded nothing are filled with runs and still periods are compressed into runs.
// The accelerometer section then adopts the sector list.

#include <cstdint>
#include <vector>

#include "core/parse/AccelSectionSettings.h"
#include "core/parse/AccelSectorList.h"
#include "core/parse/AxivitySampleWriter.h"
#include "core/parse/CwaBlock.h"
#include "core/parse/CwaBlockReader.h"
#include "core/parse/CwaTimeline.h"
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
    // False unless the data after the header is a positive whole number of blocks of which
    // at least one is valid.
    bool read(std::istream& in, std::uint32_t fileLength, DatxHeader& header, DatxSensorData& sensorData) override;
    bool decodeBlocks(CwaBlockReader& blocks, DatxHeader& header);

    std::uint32_t samplesPerBlock = 0;
    int nominalBlockMilliseconds = 0;
    int stillThreshold = 0;
    std::uint32_t minimumRunSamples = 0;
    AccelSectionSettings settings;
    AccelSectorList sectorList;

private:
    void getStatsFromFirstValidSector(const CwaBlock& block, DatxHeader& header);
    void readStopTime(DatxHeader& header) const;
    void unpackBlocks(CwaBlockReader& blocks);
    void storeSector(const DatxHeader& header);

    CwaTimeline timeline_;
    AxivitySampleWriter writer_;
};

}  // namespace kiv
