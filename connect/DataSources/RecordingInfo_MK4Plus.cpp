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
    // With the extended payload the magnetometer, barometer and temperature take bytes 240 to
    // 251 of every sector, whatever the sample width: the samples end before them, as the file
    // reader takes them.
    if (header.bitResolution != kTenBitResolution)
        return appendSamples(recording, sector, header.extendedPayload ? kEightBitExtended : kEightBit);
    const std::size_t bytes = header.extendedPayload ? 240 : 248;
    const bool interleaved = header.hasFeature(LoggerFeature::InterleavedSampleGroups);
    const std::size_t group = interleaved ? 8 : 4;
    return appendSamples(recording, sector, SampleLayout{bytes, group, 3});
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

RecordingInfo::FlashPeriods RecordingInfo_MK4Plus::flashPeriodsPerSample(unsigned recording) const
{
    // With a magnetometer the logger takes its samples at a rate of its own; it may count its
    // flashes by them, or by periods of its rate byte, as its programmed length and a stop time
    // made from its flashes count them.
    const DatxHeader& header = getHeader(recording);
    if (!header.hasFeature(LoggerFeature::Magnetometer) || header.sampleRate <= 0)
        return {};
    const double periods = static_cast<double>(header.sampleRate) / DatxHeader::kMagnetometerSampleRate;
    return {std::min(1.0, periods), std::max(1.0, periods)};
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
