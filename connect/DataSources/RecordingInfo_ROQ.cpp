#include "connect/DataSources/RecordingInfo_ROQ.h"

#include <algorithm>

#include "core/parse/DatxFileParser.h"
#include "core/parse/DatxHeader.h"
#include "core/parse/DatxSensorData.h"

namespace kiv {

namespace {
constexpr std::size_t kSampleBytes = 240;
constexpr std::size_t kGroupBytes = 4;
// A group starting with one of these markers and ending in two zero bytes is a run.
constexpr std::uint8_t kRunMarkerA = 253;
constexpr std::uint8_t kRunMarkerB = 254;
constexpr std::uint32_t kBlockScale = 150;

constexpr std::size_t kCounterOffset = 251;
constexpr std::size_t kBatteryOffset = 250;
}  // namespace

void RecordingInfo_ROQ::setup(const DatxHeader& deviceHeader)
{
    (void)deviceHeader;
}

void RecordingInfo_ROQ::addRecording(const DatxHeader& deviceHeader, std::uint32_t startSector,
                                     std::uint32_t stopSector)
{
    DatxHeader& header = appendEntry(deviceHeader);
    header.startSector = startSector;
    header.stopSector = stopSector;
}

RecordingInfo::SectorSamples RecordingInfo_ROQ::decodeSector(unsigned recording, Sector sector)
{
    appendRawBytes(recording, sector, kSampleBytes);
    SectorSamples counted;
    for (std::size_t group = 0; group < kSampleBytes; group += kGroupBytes) {
        const bool marker = sector[group] == kRunMarkerA || sector[group] == kRunMarkerB;
        const bool run = marker && sector[group + 2] == 0 && sector[group + 3] == 0;
        counted.samples += run ? sector[group + 1] + 1u : 1u;
        // The end-of-data record is zeros, and memory never written reads 0xFF: neither is a
        // record the logger counted.
        const auto bytes = sector.subspan(group, kGroupBytes);
        const bool zeros = std::ranges::all_of(bytes, [](std::uint8_t b) { return b == 0; });
        const bool erased = std::ranges::all_of(bytes, [](std::uint8_t b) { return b == kErasedByte; });
        counted.noSamples += zeros || erased ? 1 : 0;
    }
    addSamples(recording, counted.samples);
    return counted;
}

void RecordingInfo_ROQ::addSectorRecord(unsigned recording, Sector sector)
{
    const std::uint32_t counter = (std::uint32_t{sector[kCounterOffset]} << 16)
        | (std::uint32_t{sector[kCounterOffset + 1]} << 8) | sector[kCounterOffset + 2];
    DatxSensorData& sensors = getRecording(recording).getSensorData();
    sensors.addBatteryRecord(counter, roundHalfToEven(getSampleCount(recording) * kBlockScale), true);
    // The battery byte is signed on these loggers; it is widened with its sign.
    const auto battery = static_cast<std::int16_t>(static_cast<std::int8_t>(sector[kBatteryOffset]));
    sensors.addBatteryValue(static_cast<std::uint16_t>(battery));
}

std::optional<RecordingInfo::FlashRate> RecordingInfo_ROQ::flashRate() const
{
    // Each counted sample stands for a period of samples, as in the block count.
    return FlashRate{kBlockScale, kSamplesPerFlash};
}

bool RecordingInfo_ROQ::ownsStreamSector(unsigned recording, std::uint32_t index) const
{
    // The stop sector names the one after the recording's last; a recording of one sector is
    // streamed with it, and there it may be the next recording's first.
    const DatxHeader& header = getHeader(recording);
    return index == 0 || index < header.stopSector - header.startSector;
}

}  // namespace kiv
