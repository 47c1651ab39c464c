/*
 * Turns a generated signal into the 256-byte sectors a logger would hold. Construction measures
 * the whole recording once and records the first sample of each sector; from then on a sector is
 * built from that index alone, its samples by the encoder and its trailer from sensor values
 * computed for the sector's end. Shorter recordings keep the built sectors in a cache that const
 * reads fill under a mutex.
 */
#include "emulation/emulator/RecordingMemory.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

#include "emulation/emulator/LoggerProtocol.h"
#include "emulation/emulator/SectorEncoder.h"

namespace kiv::emulator {

namespace {

constexpr double kBatteryFull = 195, BatteryDrop = 15;
constexpr double kBodyCelsius = 31, CelsiusSwing = 2, SecondsPerDay = 86400;
constexpr double kTemperatureZero = 350, TemperatureStep = 15.4;
constexpr int kMagCentre = 512, MagScale = 8;
constexpr int kSeaLevelPressure = 1013;

void putBigEndian24(std::uint8_t* p, std::uint32_t v)
{
    p[0] = std::uint8_t(v >> 16);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v);
}

void putBigEndian16(std::uint8_t* p, std::int16_t v)
{
    // Going through the unsigned type keeps the bit pattern of a negative value: -112 is 0xFF90
    // and is stored as FF, 90.
    p[0] = std::uint8_t(std::uint16_t(v) >> 8);
    p[1] = std::uint8_t(v);
}

}  // namespace

RecordingMemory::RecordingMemory(GeneratedSignal signal, SectorFormat format)
    : signal_(std::move(signal)), format_(format)
{
    // One pass over the recording fixes where every sector starts, so that any sector can be
    // made later on its own.
    const SectorEncoder encoder(signal_, format_);
    // The list ends with the sample count, which is why it has one entry more than there are
    // sectors; an empty recording leaves just the 0. The loop relies on nextSectorStart()
    // returning more than it was given.
    sectorStarts_.push_back(0);
    for (std::uint32_t next = 0; next < signal_.sampleCount();) {
        next = encoder.nextSectorStart(next);
        sectorStarts_.push_back(next);
    }
}

std::uint32_t RecordingMemory::ledFlashCount() const
{
    return flashesAfter(signal_.sampleCount());
}

std::uint32_t RecordingMemory::flashesAfter(std::uint32_t samples) const
{
    if (format_.ledFlashRateHz == 0)
        return samples / protocol::kSamplesPerLedFlash;
    // The product can exceed 32 bits on a long recording, hence the 64-bit arithmetic. With a
    // flash rate of 50 and 20 Hz sampling, 1280 samples make 64000 / (20 * 64) = 50 flashes.
    const std::uint64_t periods = std::uint64_t{samples} * format_.ledFlashRateHz;
    return std::uint32_t(periods / (std::uint64_t{std::max<std::uint8_t>(1, signal_.format().rateHz)} *
                                    protocol::kSamplesPerLedFlash));
}

std::uint32_t RecordingMemory::durationSeconds() const
{
    return signal_.sampleCount() / std::max<std::uint32_t>(1, signal_.format().rateHz);
}

SectorSensors RecordingMemory::sensors(std::uint32_t n) const
{
    SectorSensors v;
    // Values are taken at the end of sector n, the start of the next one. at() throws for a sector
    // past the recording, so callers must check the number first.
    const std::uint32_t end = sectorStarts_.at(n + 1);
    const double total = std::max<double>(1, signal_.sampleCount());
    const double seconds = end / double(std::max<std::uint8_t>(1, signal_.format().rateHz));
    v.ledFlashCounter = flashesAfter(end);
    // Falls in a straight line from 195 towards 180, reached in the last sector.
    v.battery = std::uint8_t(std::lround(kBatteryFull - BatteryDrop * end / total));
    const double celsius =
        kBodyCelsius + CelsiusSwing * std::sin(2 * std::numbers::pi * seconds / SecondsPerDay);
    v.temperature = std::uint16_t(std::lround(kTemperatureZero + TemperatureStep * celsius));
    v.temperatureByte = std::uint8_t(std::lround(celsius));
    v.batteryByte =
        format_.alternatingBatteryTemperature && n % 2 == 1 ? v.temperatureByte : v.battery;
    // The last sample of this sector, since end already belongs to the next.
    const Triplet field = signal_.mag(end > 0 ? end - 1 : 0);
    v.magX = std::int16_t((field.x - kMagCentre) * MagScale);
    v.magY = std::int16_t((field.y - kMagCentre) * MagScale);
    v.magZ = std::int16_t((field.z - kMagCentre) * MagScale);
    v.barometerInteger = std::int16_t(kSeaLevelPressure - int(seconds / 3600) % 7);
    v.barometerFraction = std::int8_t(int(end % 200) - 100);
    return v;
}

void RecordingMemory::writeTrailer(Sector& s, const SectorSensors& v) const
{
    using T = SectorFormat::Temperature;
    // Needs a payload of at most 252 bytes. It runs first so that the sensor values below
    // overwrite their own places and the gaps keep the filler.
    std::fill(s.begin() + std::ptrdiff_t(format_.payloadBytes),
              s.begin() + std::ptrdiff_t(protocol::kSectorCounterOffset), format_.unwrittenByte);
    if (format_.temperature == T::Bytes250And251) {
        s[250] = std::uint8_t(v.temperature);
        s[251] = std::uint8_t(v.temperature >> 8);
    } else if (format_.temperature == T::Bytes241And242) {
        s[241] = std::uint8_t(v.temperature);
        s[242] = std::uint8_t(v.temperature >> 8);
    }
    // These fields cover bytes 243 to 251, high byte first, and would replace a temperature in 250
    // and 251; the place at 241 and 242 stays clear of them.
    if (format_.magnetometerAndBarometer) {
        putBigEndian16(&s[243], v.magX);
        putBigEndian16(&s[245], v.magY);
        putBigEndian16(&s[247], v.magZ);
        putBigEndian16(&s[249], v.barometerInteger);
        s[251] = std::uint8_t(v.barometerFraction);
    }
    putBigEndian24(&s[protocol::kSectorCounterOffset], v.ledFlashCounter);
    s[protocol::kSectorBatteryOffset] = v.batteryByte;
}

RecordingMemory::Sector RecordingMemory::sector(std::uint32_t n) const
{
    if (n >= sectorCount() || sectorCount() > kMostSectorsKept)
        return make(n);
    // Held while a sector is made and copied out. Even different sectors need it, because
    // neighbouring vector<bool> entries share storage.
    std::lock_guard lock(keptMutex_);
    // The cache is sized on the first read, so a recording nobody reads costs no sector memory.
    if (made_.empty()) {
        kept_.resize(sectorCount());
        made_.assign(sectorCount(), false);
    }
    if (!made_[n]) {
        kept_[n] = make(n);
        made_[n] = true;
    }
    return kept_[n];
}

RecordingMemory::Sector RecordingMemory::make(std::uint32_t n) const
{
    Sector s;
    s.fill(protocol::kErased);
    if (n >= sectorCount())
        return s;
    SectorEncoder(signal_, format_)
        .encode(sectorStarts_[n], std::span<std::uint8_t>(s.data(), format_.payloadBytes));
    writeTrailer(s, sensors(n));
    return s;
}

}  // namespace kiv::emulator
