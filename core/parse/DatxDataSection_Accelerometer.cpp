#include "core/parse/DatxDataSection_Accelerometer.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/parse/DatxHeader.h"
#include "core/parse/DatxSensorData.h"
#include "core/parse/EndOfAcclerometerDataSectionFinder.h"
#include "core/parse/HugePageHint.h"
#include "core/parse/SectionBytes.h"

namespace kiv {

namespace {

constexpr int kTenBit = 10;
constexpr int kOneAxisLayout = 1;

constexpr std::uint64_t kSecondsPerDay = 86400;
// Recordings this long or longer are not expanded into columns.
constexpr std::uint64_t kMaxColumnDays = 30;
// Column size assumed when the sectors give no sample count: 14 days.
constexpr std::uint64_t kUnknownLengthDays = 14;
// A run marker of the sector format counts at most this many repetitions.
constexpr std::uint32_t kMaxGroupSamples = 254;
constexpr char kTailMarker[] = "tail";
// Progress is published every so many steps of a pass rather than on every byte.
constexpr std::size_t kProgressStride = 1 << 16;

constexpr double kProgressBytesRead = 0.025;
constexpr double kProgressEndFound = 0.05;
constexpr double kProgressTrailerRead = 0.1;
constexpr double kProgressSectorsDecoded = 0.15;
constexpr double kPassSpan = 0.75;

// Walks the one-axis bytes as the pass does and counts what they expand to. The column is
// sized from this rather than from the header: a short file whose header claims weeks must
// not cost a column of weeks.
std::size_t oneAxisSampleCount(const std::vector<std::uint8_t>& b, std::size_t e, std::uint64_t last)
{
    std::uint64_t j = 0;
    std::size_t i = 0;
    while (j <= last && i <= e) {
        if (b[i] != 0) {
            j += 1;
            i += 1;
        } else if (i + 1 <= e) {
            j += b[i + 1];
            i += 2;
        } else {
            i += 1;
        }
    }
    return static_cast<std::size_t>(j);
}

}  // namespace

AccelSectionSettings DatxDataSection_Accelerometer::settingsFromHeader(const DatxHeader& header,
                                                                       const AccelSectionSettings& previous)
{
    AccelSectionSettings s = previous;
    s.dataBytesPerSector = header.extendedPayload ? AccelSectionSettings::kPayloadBytesExtended
                           : header.bitResolution == kTenBit ? AccelSectionSettings::kPayloadBytes10Bit
                                                            : AccelSectionSettings::kPayloadBytes8Bit;
    s.sampleRate = header.sampleRate > 0 ? static_cast<std::uint32_t>(header.sampleRate)
                                         : AccelSectionSettings::kDefaultSampleRate;
    s.compressionCode = static_cast<std::uint32_t>(header.compression);
    // Anything but the one-axis layout is decoded as three axes, so that every column exists.
    s.axes = header.dataLayout == kOneAxisLayout ? 1 : 3;
    s.bitsPerAxis = header.bitResolution;
    s.rangeG = static_cast<std::uint32_t>(header.getRangeG());
    s.runCountPlusOne = !header.hasFeature(LoggerFeature::ExactRunCount);
    s.interleavedMagnetometer = header.hasFeature(LoggerFeature::InterleavedSampleGroups);
    return s;
}

void DatxDataSection_Accelerometer::reset()
{
    DatxDataSection::reset();
    channels.clear();
    sectorList.reset();
    chunkList.reset();
    magChunkList.reset();
}

double DatxDataSection_Accelerometer::getProgress() const
{
    return 0.7 * DatxDataSection::getProgress() + 0.3 * chunkList.getProgress();
}

void DatxDataSection_Accelerometer::prepareColumns()
{
    channels.assign(settings.axes == 3 ? 3 : 1, {});
}

bool DatxDataSection_Accelerometer::read(std::istream& in, std::uint32_t fileLength, DatxHeader& header,
                                         DatxSensorData& sensorData)
{
    settings = settingsFromHeader(header, settings);
    reset();
    prepareColumns();
    setProgress(0.0);

    const std::streamoff dataStart = in.tellg();
    // One buffer serves as work buffer and as the raw bytes kept for writing the file again.
    if (!readSectionBytes(in, fileLength, rawData))
        return false;
    setProgress(kProgressBytesRead);

    EndOfAcclerometerDataSectionFinder finder;
    finder.bytesPerSample = settings.bytesPerSample();
    finder.dataBytesPerSector = settings.dataBytesPerSector;
    const auto end = finder.locateDataEndByTail(rawData, header);
    rawData.resize(end.dataEnd + 1);
    setProgress(kProgressEndFound);

    in.clear();
    in.seekg(dataStart + static_cast<std::streamoff>(end.trailerStart));
    sensorData.readTrailer(in, fileLength, header);
    setProgress(kProgressTrailerRead);

    sectorList.loadSectorsFromBytes(rawData, sensorData, settings);
    setProgress(kProgressSectorsDecoded);
    buildChunksAndColumns(kProgressSectorsDecoded, kPassSpan, header.hasFeature(LoggerFeature::Magnetometer));
    if (settings.axes == 1)
        oneAxisPass(rawData, end.dataEnd, header.sampleCount, kProgressSectorsDecoded + kPassSpan,
                    1.0 - kProgressSectorsDecoded - kPassSpan);
    setProgress(1.0);
    return true;
}

void DatxDataSection_Accelerometer::adoptSectorList(AccelSectorList&& list)
{
    settings = list.settings;
    reset();
    prepareColumns();
    setProgress(0.0);
    sectorList = std::move(list);
    // The section's raw bytes are not the ones such sectors were decoded from.
    sectorList.detachFromBytes();
    setProgress(kProgressSectorsDecoded);
    buildChunksAndColumns(kProgressSectorsDecoded, 1.0 - kProgressSectorsDecoded, false);
    setProgress(1.0);
}

void DatxDataSection_Accelerometer::oneAxisPass(const std::vector<std::uint8_t>& b, std::size_t e,
                                                std::uint32_t headerSampleCount, double start, double span)
{
    std::vector<std::uint16_t>& column = channels.front();
    // A header that could not measure its recording (count 0) bounds nothing: the bytes do.
    const std::uint64_t last = headerSampleCount == 0 ? UINT64_MAX - 1 : headerSampleCount - 1u;
    // Exact, so the column is neither zero-filled first nor regrown and shrunk afterwards.
    column.clear();
    column.reserve(oneAxisSampleCount(b, e, last));

    const double step = e == 0 ? 0.0 : span / static_cast<double>(e);
    std::size_t i = 0;
    std::uint16_t previous = 0;
    std::size_t steps = 0;
    while (column.size() <= last && i <= e) {
        if (b[i] != 0) {
            column.push_back(b[i]);
            previous = b[i];
            i += 1;
        } else if (i + 1 <= e) {
            column.insert(column.end(), b[i + 1], previous);
            i += 2;
        } else {
            i += 1;  // a zero byte with no count after it
        }
        if (++steps % kProgressStride == 0)
            setProgress(start + step * static_cast<double>(steps));
    }
    setProgress(start + step * static_cast<double>(steps));
}

bool DatxDataSection_Accelerometer::reserveColumns()
{
    const std::uint64_t rate = settings.sampleRate != 0 ? settings.sampleRate : AccelSectionSettings::kDefaultSampleRate;
    const std::uint64_t day = rate * kSecondsPerDay;
    // Counted again in 64 bits: the list's 32-bit total could have wrapped.
    std::uint64_t counted = 0;
    for (std::size_t k = 0; k < sectorList.sectors.size(); ++k)
        counted += sectorList.sectors.info(k).sampleCount;
    const std::uint64_t total = counted != 0 ? counted : rate * kSecondsPerDay * kUnknownLengthDays;
    if ((total + day) / day > kMaxColumnDays)
        return false;
    // The sectors' count is exact, so the columns are allocated once and written by
    // appending: zero-filling them first would touch every page twice.
    for (auto& column : channels)
        reserveWithHugePages(column, static_cast<std::size_t>(counted));
    return true;
}

void DatxDataSection_Accelerometer::appendToColumns(const AccelSector& sector, AccelSample& previous)
{
    // A stretch at a time: the room made for it is still in the cache when it is written.
    constexpr std::size_t kStretch = 2048;
    auto& xs = channels[0];
    auto& ys = channels[1];
    auto& zs = channels[2];
    const std::uint16_t* s = sector.samples.data();
    const std::size_t slots = sector.slotCount();
    for (std::size_t k = 0; k < slots;) {
        const std::size_t n = std::min(kStretch, slots - k);
        const std::size_t at = xs.size();
        xs.resize(at + n);
        ys.resize(at + n);
        zs.resize(at + n);
        std::uint16_t* x = xs.data() + at;
        std::uint16_t* y = ys.data() + at;
        std::uint16_t* z = zs.data() + at;
        const std::uint16_t* p = s + 3 * k;
        std::size_t i = 0;
        for (; i < n; ++i, p += 3) {
            if (AccelSector::repeatsSampleBefore(p))
                break;
            x[i] = p[0];
            y[i] = p[1];
            z[i] = p[2];
        }
        if (i > 0)
            previous = {x[i - 1], y[i - 1], z[i - 1]};
        k += i;
        if (i == n)
            continue;
        // A run marker: the sample before, repeated.
        xs.resize(at + i);
        ys.resize(at + i);
        zs.resize(at + i);
        const std::size_t count = p[2];
        xs.insert(xs.end(), count, previous[0]);
        ys.insert(ys.end(), count, previous[1]);
        zs.insert(zs.end(), count, previous[2]);
        ++k;
    }
}

void DatxDataSection_Accelerometer::finishColumns()
{
    // Sectors made elsewhere may hold more than they count; the columns then grew.
    for (auto& column : channels)
        if (column.capacity() != column.size())
            column.shrink_to_fit();
}

void DatxDataSection_Accelerometer::buildChunksAndColumns(double start, double span, bool magnetometer)
{
    // Sectors held as bytes are decoded once for all: the chunks, the columns and the
    // magnetometer chunks are filled from the same decoded sector.
    const bool columns = settings.axes == 3 && reserveColumns();
    const double step = sectorList.sectors.empty() ? 0.0 : span / static_cast<double>(sectorList.sectors.size());
    double progress = start;
    if (columns && !magnetometer && !sectorList.sectors.anyHeldAsBytes()) {
        // Sectors added whole (".cwa" input) are expanded into the columns first and then give
        // up their slots, which the chunks read back from the columns: a recording in
        // continuous movement is held twice, not three times.
        std::vector<std::uint64_t> firstColumnSamples;
        firstColumnSamples.reserve(sectorList.sectors.size());
        AccelSample previous{0, 0, 0};
        AccelSector scratch;
        for (std::size_t k = 0; k < sectorList.sectors.size(); ++k) {
            firstColumnSamples.push_back(channels[0].size());
            appendToColumns(sectorList.sectors.at(k, scratch), previous);
            progress += step / 2;
            setProgress(progress);
        }
        finishColumns();
        sectorList.keepSlotsInColumns(channels, firstColumnSamples);
        chunkList.build(sectorList, [&](const AccelSector&) {
            progress += step / 2;
            setProgress(progress);
        });
        return;
    }
    if (magnetometer)
        magChunkList.startBuild(sectorList);
    AccelSample previous{0, 0, 0};
    chunkList.build(sectorList, [&](const AccelSector& sector) {
        if (columns)
            appendToColumns(sector, previous);
        if (magnetometer)
            magChunkList.addSector(sector);
        progress += step;
        setProgress(progress);
    });
    if (columns)
        finishColumns();
    if (magnetometer)
        magChunkList.indexChunks();
}

void DatxDataSection_Accelerometer::mirrorColumns(std::uint32_t first, std::uint32_t last, std::size_t axes,
                                                  std::uint16_t maxCode)
{
    axes = std::min(axes, channels.size());
    for (std::size_t axis = 0; axis < axes; ++axis) {
        auto& column = channels[axis];
        for (std::uint64_t i = first; i <= last && i < column.size(); ++i)
            column[i] = static_cast<std::uint16_t>(maxCode - column[i]);
    }
    sectorList.columnsMirrored(first, last, axes, maxCode);
}

void DatxDataSection_Accelerometer::writeChunk(std::ostream& out, const AccelChunk& chunk) const
{
    const bool tenBit = chunkList.settings.isTenBit();
    std::string bytes;
    const auto putSample = [&](const AccelSample& s) {
        if (tenBit) {
            // The sector format keeps only the high eight bits of each axis here.
            bytes.push_back(static_cast<char>(s[0] >> 2));
            bytes.push_back(static_cast<char>(s[1] >> 2));
            bytes.push_back(static_cast<char>(s[2] >> 2));
            bytes.push_back(0);
        } else {
            bytes.push_back(static_cast<char>(s[0] & 0xFF));
            bytes.push_back(static_cast<char>(s[1] & 0xFF));
            bytes.push_back(static_cast<char>(s[2] & 0xFF));
        }
    };
    const auto putMarker = [&](std::uint32_t repetitions) {
        bytes.append(tenBit ? 3 : 2, '\0');
        bytes.push_back(static_cast<char>(repetitions));
    };
    if (const auto* run = dynamic_cast<const AccelChunk_Compressed*>(&chunk)) {
        for (std::size_t r = 0; r < run->recordCount(); ++r) {
            const AccelSample s = run->recordSample(r);
            for (std::uint64_t left = std::uint64_t{run->recordRun(r)} + 1; left > 0;) {
                const auto group = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, kMaxGroupSamples));
                putSample(s);
                if (group > 1)
                    putMarker(group - 1);
                left -= group;
            }
        }
    } else {
        const auto& u = static_cast<const AccelChunk_Uncompressed&>(chunk);
        for (std::uint32_t i = 0; i < u.getSampleCount(); ++i)
            putSample(u.sampleAt(i));
    }
    if (bytes.empty())
        throw std::out_of_range("selected chunk holds no samples");
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void DatxDataSection_Accelerometer::extractRange(std::ostream& out, std::uint64_t firstSample, std::uint64_t lastSample)
{
    constexpr std::uint64_t kMaxIndex = UINT32_MAX;
    if (firstSample > kMaxIndex || lastSample > kMaxIndex)
        throw AccelDataChunkList::InvalidChunkRangeSelection();
    chunkList.selectSampleRange(static_cast<std::uint32_t>(firstSample), static_cast<std::uint32_t>(lastSample));
    for (std::uint32_t k = 0; k < chunkList.getSelectedChunkCount(); ++k)
        writeChunk(out, chunkList.getSelectedChunk(k));
    out.write(kTailMarker, 4);
}

}  // namespace kiv
