#include "connect/DataSources/RecordingInfo_MK4Plus.h"

#include <algorithm>

#include "core/parse/DatxFileParser.h"
#include "core/parse/DatxHeader.h"
#include "core/parse/DatxSensorData.h"
#include "core/parse/LoggerFeature.h"

namespace kiv {

namespace {
constexpr int kTenBitResolution = 10;

constexpr std::size_t kMagXOffset = 243;
constexpr std::size_t kMagYOffset = 245;
constexpr std::size_t kMagZOffset = 247;
constexpr std::size_t kBaroIntegerOffset = 249;
constexpr std::size_t kBaroFractionOffset = 251;
// Where the temperature stands: behind the samples with magnetometer data, else before
// the battery record.
constexpr std::size_t kExtendedTemperatureLow = 241;
constexpr std::size_t kExtendedTemperatureHigh = 242;
constexpr std::size_t kTemperatureLow = 250;
constexpr std::size_t kTemperatureHigh = 251;

std::int32_t signedBigEndian16(RecordingInfo::Sector sector, std::size_t offset)
{
    return static_cast<std::int16_t>((sector[offset] << 8) | sector[offset + 1]);
}

// The samples the logger took in the first `bytes` of a sector whose every sample group is
// followed by a magnetometer group of as many bytes. A run marker keeps the accelerometer's turn,
// and the magnetometer group after the sample that ends a run is followed by one that holds
// nothing. A group the logger never wrote holds no sample.
std::uint32_t samplesBesideMagnetometerGroups(RecordingInfo::Sector sector, std::size_t bytes, std::size_t groupBytes,
                                              bool runCountPlusOne)
{
    constexpr std::size_t kTenBitGroup = 4;
    std::uint32_t taken = 0;
    bool accelerometerTurn = true;
    bool afterRun = false;
    bool skipNext = false;
    for (std::size_t at = 0; at + groupBytes <= bytes; at += groupBytes) {
        if (skipNext) {
            skipNext = false;
            continue;
        }
        if (!accelerometerTurn) {
            skipNext = afterRun;
            afterRun = false;
            accelerometerTurn = true;
            continue;
        }
        const auto group = sector.subspan(at, groupBytes);
        const bool tenBit = groupBytes == kTenBitGroup;
        const bool run = group[0] == 0 && group[1] == 0 && (tenBit ? group[2] == 0 && group[3] != 0 : group[2] != 0);
        if (run) {
            taken += tenBit ? group[3] : group[2] + (runCountPlusOne ? 1u : 0u);
            afterRun = true;
            continue;
        }
        if (!std::ranges::all_of(group, [](std::uint8_t b) { return b == RecordingInfo::kErasedByte; }))
            ++taken;
        accelerometerTurn = false;
    }
    return taken;
}
}  // namespace

void RecordingInfo_MK4Plus::setup(const DatxHeader& deviceHeader)
{
    setupGeneric(deviceHeader);
}

RecordingInfo::SectorSamples RecordingInfo_MK4Plus::decodeSector(unsigned recording, Sector sector)
{
    static constexpr SampleLayout kEightBit{252, 3, 2};
    static constexpr SampleLayout kEightBitExtended{240, 3, 2};
    const DatxHeader& header = getHeader(recording);
    const bool interleaved = header.hasFeature(LoggerFeature::InterleavedSampleGroups);
    // With the extended payload the magnetometer, barometer and temperature take bytes 240 to
    // 251 of every sector, whatever the sample width: the samples end before them, as the file
    // reader takes them.
    const bool tenBit = header.bitResolution == kTenBitResolution;
    const SampleLayout layout = !tenBit ? (header.extendedPayload ? kEightBitExtended : kEightBit)
                                        : SampleLayout{header.extendedPayload ? 240u : 248u, interleaved ? 8u : 4u, 3};
    SectorSamples counted = appendSamples(recording, sector, layout);
    if (interleaved) {
        const std::size_t groupBytes = tenBit ? 4 : 3;
        counted.taken = samplesBesideMagnetometerGroups(sector, layout.bytes, groupBytes,
                                                        !header.hasFeature(LoggerFeature::ExactRunCount));
    }
    return counted;
}

bool RecordingInfo_MK4Plus::rateCountsTheSamples(unsigned recording) const
{
    // Where the magnetometer is interleaved, the accelerometer runs at a rate of its own,
    // whatever the rate byte says.
    return !getHeader(recording).hasFeature(LoggerFeature::InterleavedSampleGroups);
}

std::uint32_t RecordingInfo_MK4Plus::mostCountedPerSample(unsigned recording) const
{
    // Between 8-bit samples the magnetometer's groups count as samples too: two groups for each
    // of the logger's samples at the most (a run marker and the groups after it count one more
    // than the samples they stand for).
    const DatxHeader& header = getHeader(recording);
    constexpr std::uint32_t kAccelerometerAndMagnetometer = 2;
    if (header.bitResolution != kTenBitResolution && header.hasFeature(LoggerFeature::InterleavedSampleGroups))
        return kAccelerometerAndMagnetometer;
    return 1;
}

std::optional<int> RecordingInfo_MK4Plus::ownSampleRate(unsigned recording) const
{
    // With a magnetometer the logger takes its samples at a rate of its own; it may count its
    // flashes by them, or by periods of its rate byte, as its programmed length and a stop time
    // made from its flashes count them.
    if (!getHeader(recording).hasFeature(LoggerFeature::Magnetometer))
        return std::nullopt;
    return DatxHeader::kMagnetometerSampleRate;
}

void RecordingInfo_MK4Plus::addSectorRecord(unsigned recording, Sector sector)
{
    addGenericSectorRecord(recording, sector);
    const DatxHeader& header = getHeader(recording);
    DatxSensorData& sensors = getRecording(recording).getSensorData();
    if (header.extendedPayload) {
        sensors.addMagnetometerSample(signedBigEndian16(sector, kMagXOffset),
                                      signedBigEndian16(sector, kMagYOffset),
                                      signedBigEndian16(sector, kMagZOffset));
        sensors.addBarometerSample(signedBigEndian16(sector, kBaroIntegerOffset),
                                   static_cast<std::int8_t>(sector[kBaroFractionOffset]));
    }
    if (!header.recordsTemperature())
        return;
    const std::size_t low = header.extendedPayload ? kExtendedTemperatureLow : kTemperatureLow;
    const std::size_t high = header.extendedPayload ? kExtendedTemperatureHigh : kTemperatureHigh;
    sensors.temperatureValue.push_back(static_cast<std::uint16_t>(sector[high] * 256 + sector[low]));
}

}  // namespace kiv
