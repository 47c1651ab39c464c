/*
 * Stores sectors as raw bytes with no sample decoding, fills the header with fixed values for such
 * data, and builds the file name from serial number and download time.
 */
#include "connect/DataSources/RecordingInfo_LapTAC.h"

#include <iomanip>
#include <sstream>

#include "core/parse/DatxHeader.h"

namespace kiv {

namespace {
constexpr int kSummaryCompression = 7;
constexpr int kPayloadBytesPerSector = 240;
constexpr int kMultiAxisLayout = 3;

void appendTwoDigits(std::ostringstream& out, int value)
{
    // The width holds for one output only, so it is set anew for each number: 7 becomes 07.
    out << std::setw(2) << std::setfill('0') << value;
}
}  // namespace

void RecordingInfo_LapTAC::setup(const DatxHeader& deviceHeader)
{
    setupGeneric(deviceHeader);
    DatxHeader& header = getHeader(0);
    header.altSerialPrefix = true;
    header.compression = kSummaryCompression;
    header.payloadBytesPerSector = kPayloadBytesPerSector;
    header.stopReason = 0;
    header.dataLayout = kMultiAxisLayout;
}

RecordingInfo::SectorSamples RecordingInfo_LapTAC::decodeSector(unsigned recording, Sector sector)
{
    appendRawBytes(recording, sector, sector.size());
    // All counts stay zero, since the 256 bytes just stored hold no samples.
    return {};
}

std::optional<RecordingInfo::FlashRate> RecordingInfo_LapTAC::flashRate() const
{
    return std::nullopt;
}

std::string RecordingInfo_LapTAC::makeFileName(const DatxHeader& header) const
{
    std::ostringstream out;
    // Both texts are sanitised so that neither can bring a path separator into the name; an empty
    // prefix drops its dash too.
    if (!header.auxText3.empty())
        out << sanitiseFileNameText(header.auxText3) << "-";
    out << sanitiseFileNameText(header.getSerialNumberString()) << "_";
    const DateTime& at = header.downloadDateTime;
    out << at.year;
    appendTwoDigits(out, at.month);
    appendTwoDigits(out, at.day);
    out << "_";
    appendTwoDigits(out, at.hour);
    appendTwoDigits(out, at.minute);
    appendTwoDigits(out, at.second);
    return out.str();
}

}  // namespace kiv
