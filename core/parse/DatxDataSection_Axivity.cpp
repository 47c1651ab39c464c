#include "core/parse/DatxDataSection_Axivity.h"

#include <algorithm>
#include <array>
#include <limits>
#include <span>

#include "base/Log.h"
#include "core/parse/CwaBlockReader.h"
#include "core/parse/CwaFileHeader.h"
#include "core/parse/DatxFileStatus.h"
#include "core/parse/DatxHeader.h"

namespace kiv {

namespace {
constexpr int AXIVITY_DEVICE = 100;
constexpr int TEN_BITS = 10;
constexpr int TEN_BIT_FULL_SCALE = 1024;
constexpr int EIGHT_BIT_FULL_SCALE = 256;
constexpr int STILL_THRESHOLD_SHIFT = 5;
constexpr std::uint32_t SECONDS_OF_STILLNESS_FOR_RUNS = 2;
constexpr std::uint32_t FALLBACK_SAMPLE_RATE = 20;

// The range in g that a header's range code stands for; unknown codes count as 8 g.
int rangeGOfCode(int rangeCode)
{
    switch (rangeCode) {
    case 0: return 2;
    case 1: return 4;
    default: return 8;
    }
}

DateTime toDateTime(const CwaBlock::Time& t)
{
    DateTime d(t.year, t.month, t.day, t.hour, t.minute, t.second);
    d.millisecond = t.millisecond;
    return d;
}

unsigned rateOf(const DatxHeader& header)
{
    return header.sampleRate > 0 ? static_cast<unsigned>(header.sampleRate) : 0u;
}
}  // namespace

DatxDataSection_Axivity::DatxDataSection_Axivity() : DatxDataSection(DATX_SECTION_AXIVITY)
{
    reset();
}

int DatxDataSection_Axivity::decodeHeaderBlock(const std::vector<std::uint8_t>& block, DatxHeader& header)
{
    header.reset();
    header.isAxivityFile = true;
    if (block.size() < kHeaderBlockLength)
        return DATX_STATUS_HEADER_INVALID;
    const CwaFileHeader h = CwaFileHeader::read(block.data());
    if (h.status != CwaFileHeader::OK)
        return h.status;
    header.deviceType = AXIVITY_DEVICE;
    header.deviceCode = AXIVITY_DEVICE;
    header.axivityDeviceId = h.deviceId;
    header.sampleRate = static_cast<int>(h.sampleRate);
    header.rangeCode = h.rangeCode;
    header.firmwareVersion = h.firmwareVersion;
    return DATX_STATUS_OK;
}

void DatxDataSection_Axivity::reset()
{
    clearData();
    samplesPerBlock = 0;
    nominalBlockMilliseconds = 0;
    stillThreshold = 0;
    minimumRunSamples = 0;
    sectorList.reset();
    timeline_.reset();
    writer_.reset(0, 0, 0);
}

bool DatxDataSection_Axivity::read(std::istream& in, std::uint32_t fileLength, DatxHeader& header, DatxSensorData&)
{
    const std::streamoff start = in.tellg();
    if (start < 0 || start >= static_cast<std::streamoff>(fileLength))
        return false;
    const auto bytes = static_cast<std::size_t>(fileLength - start);
    if (bytes % CwaBlock::BLOCK_BYTES != 0)
        return false;
    CwaBlockReader blocks(in, start, bytes / CwaBlock::BLOCK_BYTES);
    const bool decoded = decodeBlocks(blocks, header);
    if (!decoded || blocks.failed()) {
        sectorList.reset();
        return false;
    }
    return true;
}

bool DatxDataSection_Axivity::decodeBlocks(CwaBlockReader& blocks, DatxHeader& header)
{
    sectorList.reset();
    samplesPerBlock = 0;
    timeline_.reset();
    timeline_.gather(blocks);
    // The header is checked against the first block that carries the recording's rate and
    // range; the times are then read at that rate.
    const auto headerRangeG = static_cast<unsigned>(header.rangeCode == -1 ? 16 : rangeGOfCode(header.rangeCode));
    if (const auto first = timeline_.settleRateCode(CwaBlock::codeOf(rateOf(header), headerRangeG))) {
        getStatsFromFirstValidSector(blocks.block(*first), header);
        timeline_.settle(rateOf(header), samplesPerBlock);
    }
    if (timeline_.entries().empty()) {
        // Nothing to read: not a recording without samples, an unreadable one.
        KIVLOG(WARNING) << "Invalid AX3 start time";
        header.startDateTime = DateTime();
        header.updateSampleCount();
        KIVLOG(WARNING) << "Invalid AX3 stop time";
        header.stopDateTime = header.startDateTime;
        header.updateSampleCount();
        timeline_.logFaults();
        return false;
    }
    header.startDateTime = toDateTime(CwaBlock::timeFromEpochMilliseconds(timeline_.entries().front().epochMilliseconds));
    header.updateSampleCount();
    const unsigned rate = rateOf(header);
    nominalBlockMilliseconds =
        rate > 0 ? static_cast<int>(static_cast<double>(samplesPerBlock) / rate * 1000.0) : 0;
    readStopTime(header);
    timeline_.plan(rate, samplesPerBlock);
    timeline_.logFaults();
    unpackBlocks(blocks);
    storeSector(header);
    return true;
}

void DatxDataSection_Axivity::getStatsFromFirstValidSector(const CwaBlock& block, DatxHeader& header)
{
    // The recording's code, which is the block's unless the stamps overruled the blocks'.
    const std::uint8_t code = timeline_.rateCode();
    const unsigned rangeG = CwaBlock::rangeFromCode(code);
    if (static_cast<int>(rangeG) != rangeGOfCode(header.rangeCode)) {
        KIVLOG(WARNING) << "Axivity header max g value doesn't match data";
        header.rangeCode = CwaFileHeader::rangeCodeFromG(rangeG);
    }
    if (static_cast<int>(block.axes()) != header.dataLayout) {
        KIVLOG(WARNING) << "Axivity header number of axes doesn't match data";
        header.dataLayout = static_cast<int>(block.axes());
    }
    const unsigned rate = CwaBlock::rateFromCode(code);
    if (static_cast<int>(rate) != header.sampleRate) {
        KIVLOG(WARNING) << "Axivity header sampling frequency doesn't match data";
        header.sampleRate = static_cast<int>(rate);
    }
    if (block.bytesPerSample() == 0)
        header.bitResolution = TEN_BITS;

    // A valid block's count fits its 512 bytes; every block is read with the first one's.
    samplesPerBlock = block.sampleCount();

    const int fullScale = header.bitResolution == TEN_BITS ? TEN_BIT_FULL_SCALE : EIGHT_BIT_FULL_SCALE;
    stillThreshold = (fullScale / (2 * rangeGOfCode(header.rangeCode))) >> STILL_THRESHOLD_SHIFT;
    header.compression = stillThreshold;
    minimumRunSamples = SECONDS_OF_STILLNESS_FOR_RUNS * rate;
}

void DatxDataSection_Axivity::readStopTime(DatxHeader& header) const
{
    // The last block kept on the timeline; the first block of the file only ever gives the start.
    const CwaTimeline::Entry& last = timeline_.entries().back();
    if (last.block > 0) {
        header.stopDateTime = toDateTime(CwaBlock::timeFromEpochMilliseconds(last.epochMilliseconds));
        header.updateSampleCount();
        if (header.startDateTime.millisecondsUntil(header.stopDateTime) >= 0)
            return;
    }
    KIVLOG(WARNING) << "Invalid AX3 stop time";
    header.stopDateTime = header.startDateTime;
    header.updateSampleCount();
}

void DatxDataSection_Axivity::unpackBlocks(CwaBlockReader& blocks)
{
    const std::vector<CwaTimeline::Entry>& entries = timeline_.entries();
    // Room for what the kept blocks can produce at most, never for the file's size: an
    // erased stretch holds nothing. Still periods leave part of it unused.
    std::size_t bound = 0;
    for (const CwaTimeline::Entry& e : entries)
        bound += samplesPerBlock + static_cast<std::size_t>(std::max(e.correction, 0)) +
                 AxivitySampleWriter::gapTriplets(e.gap);
    writer_.reset(stillThreshold, minimumRunSamples, bound);

    std::array<CwaBlock::Triplet, CwaBlock::MAX_PACKED_SAMPLES> samples;
    const std::span<const CwaBlock::Triplet> blockSamples(samples.data(), samplesPerBlock);
    const auto perBlock = static_cast<std::int64_t>(samplesPerBlock);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const CwaTimeline::Entry& e = entries[i];
        blocks.block(e.block).unpackSamples(std::span<CwaBlock::Triplet>(samples.data(), samplesPerBlock));
        // What the next block's stamp asks of this one, from where the samples written so far
        // end: a sample that could not be taken back where it was planned is taken back here.
        // That never asks for more than the plan, which sized the output.
        std::int64_t correction = e.correction;
        std::int64_t gap = e.gap;
        if (i + 1 < entries.size()) {
            const std::int64_t ask =
                entries[i + 1].startSample - static_cast<std::int64_t>(writer_.position()) - perBlock;
            if (gap > 0)
                gap = std::clamp<std::int64_t>(ask, 0, gap);
            else
                correction = std::clamp<std::int64_t>(ask, -perBlock, correction);
        }
        writer_.writeBlock(blockSamples, static_cast<int>(correction));
        if (gap > 0)
            writer_.writeGap(static_cast<std::uint32_t>(gap), samples[samplesPerBlock - 1]);
    }
    writer_.finish();
}

void DatxDataSection_Axivity::storeSector(const DatxHeader& header)
{
    const std::uint64_t count = writer_.sampleCount();
    AccelSector& sector = sectorList.addSector();
    sector.reset();
    sector.samples = std::move(writer_.outputValues());
    // The room planned for the worst case is given back before chunks and columns are
    // built beside it; a little spare is not worth copying the whole recording for.
    constexpr std::size_t kTolerableSpareFraction = 16;
    if (sector.samples.capacity() - sector.samples.size() > sector.samples.capacity() / kTolerableSpareFraction)
        sector.samples.shrink_to_fit();
    sector.runs = std::move(writer_.runs());
    sector.sampleCount = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, std::numeric_limits<std::uint32_t>::max()));
    sector.valid = true;
    sectorList.accountSector(sector);
    writer_.reset(0, 0, 0);

    settings.axes = static_cast<std::uint32_t>(header.dataLayout);
    settings.bitsPerAxis = header.bitResolution;
    settings.dataBytesPerSector = samplesPerBlock * 3;
    settings.sampleRate = header.sampleRate > 0 ? static_cast<std::uint32_t>(header.sampleRate) : FALLBACK_SAMPLE_RATE;
    settings.rangeG = static_cast<std::uint32_t>(rangeGOfCode(header.rangeCode));
    settings.compressionCode = static_cast<std::uint32_t>(header.compression);
    settings.threeByteSamples = true;
    sectorList.settings = settings;
}

}  // namespace kiv
