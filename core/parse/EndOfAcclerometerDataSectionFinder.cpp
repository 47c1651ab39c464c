#include "core/parse/EndOfAcclerometerDataSectionFinder.h"

#include <cstring>

#include "base/Log.h"
#include "core/parse/DatxHeader.h"
#include "core/parse/SectionEndMarker.h"

namespace kiv {

namespace {

constexpr std::uint8_t kFillByte = 0xFF;
// Bytes of one logger sector that are not sample data (the status record).
constexpr std::uint64_t kSectorOverhead = 7;
// Without a marker, fill is assumed up to the end of the last sector.
constexpr std::uint64_t kStopSectorSlack = 3;

// The last index above 0 at or below `from` whose byte is not fill, or `from` when all are.
std::size_t skipFill(const std::vector<std::uint8_t>& bytes, std::size_t from)
{
    for (std::size_t i = from; i > 0; --i)
        if (bytes[i] != kFillByte)
            return i;
    return from;
}

}  // namespace

EndOfAcclerometerDataSectionFinder::Result EndOfAcclerometerDataSectionFinder::locateDataEndByTail(
    const std::vector<std::uint8_t>& bytes, const DatxHeader& header) const
{
    const std::size_t n = bytes.size();
    if (n == 0)
        return {};
    // One-axis files are all data and carry no trailer.
    if (header.dataLayout == DatxHeader::kSingleAxisLayout)
        return {n - 1, n};

    for (std::size_t k = n >= kSectionEndMarkerLength + 1 ? n - kSectionEndMarkerLength - 1 : 0; k >= 1; --k) {
        if (std::memcmp(&bytes[k + 1], kSectionEndMarker, kSectionEndMarkerLength) != 0)
            continue;
        // Fill is dropped in whole samples: a last sample whose final byte happens to be 0xFF
        // (a full run count, a top code) stays whole.
        Result r{skipFill(bytes, k), k + kSectionEndMarkerLength + 1};
        if (bytesPerSample != 0) {
            const std::size_t sampleEnd = r.dataEnd / bytesPerSample * bytesPerSample + bytesPerSample - 1;
            if (sampleEnd <= k)
                r.dataEnd = sampleEnd;
        }
        if (bytesPerSample != 0 && r.dataEnd % bytesPerSample != bytesPerSample - 1)
            KIVLOG(WARNING) << "last data sample not byte format aligned";
        return r;
    }

    const std::uint64_t sectors = std::uint64_t{header.stopSector} + 1;
    const std::uint64_t layoutLength = sectors * (dataBytesPerSector + kSectorOverhead);
    const std::uint64_t dataLength = sectors * dataBytesPerSector;
    if (n >= layoutLength && n <= layoutLength + kStopSectorSlack && dataLength >= kStopSectorSlack) {
        const auto end = skipFill(bytes, static_cast<std::size_t>(dataLength - 3));
        if (end % 3 == 2)
            return {end, static_cast<std::size_t>(dataLength - 2)};
    }
    return {n - 1, n - 1};
}

}  // namespace kiv
