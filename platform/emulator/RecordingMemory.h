#pragma once
// The memory of a logger holding one recording: sectors 0 to stopSector() are made on
// demand from the generated signal; every other sector reads as erased.

#include <array>
#include <cstdint>
#include <vector>

#include "platform/emulator/GeneratedSignal.h"
#include "platform/emulator/SectorFormat.h"

namespace kiv::emulator {

// The values a sector carries besides its samples (as the sector's last sample saw them).
struct SectorSensors {
    std::uint32_t ledFlashCounter = 0;  // 64-sample blocks recorded up to the sector's end
    std::uint8_t batteryByte = 0;       // byte 255: battery, or a temperature byte in odd
                                        // sectors of alternating loggers
    std::uint8_t battery = 0;           // battery raw value (46.3 units per volt)
    std::uint16_t temperature = 0;      // raw: (value - 350) / 15.4 degrees Celsius
    std::uint8_t temperatureByte = 0;   // whole degrees Celsius
    std::int16_t magX = 0, magY = 0, magZ = 0;
    std::int16_t barometerInteger = 0;
    std::int8_t barometerFraction = 0;  // 1/256
};

class RecordingMemory {
public:
    using Sector = std::array<std::uint8_t, 256>;

    RecordingMemory(GeneratedSignal signal, SectorFormat format);

    const GeneratedSignal& signal() const { return signal_; }
    const SectorFormat& format() const { return format_; }
    std::uint32_t sectorCount() const { return std::uint32_t(sectorStarts_.size() - 1); }
    // Last sector of the recording (0 for an empty one).
    std::uint32_t stopSector() const { return sectorCount() ? sectorCount() - 1 : 0; }
    std::uint32_t firstSampleOf(std::uint32_t sector) const { return sectorStarts_.at(sector); }
    std::uint32_t sampleCountOf(std::uint32_t sector) const
    {
        return sectorStarts_.at(sector + 1) - sectorStarts_.at(sector);
    }
    std::uint32_t ledFlashCount() const;
    std::uint32_t durationSeconds() const;

    Sector sector(std::uint32_t n) const;
    SectorSensors sensors(std::uint32_t n) const;

private:
    void writeTrailer(Sector& s, const SectorSensors& v) const;

    GeneratedSignal signal_;
    SectorFormat format_;
    std::vector<std::uint32_t> sectorStarts_;  // first sample per sector, then the sample count
};

}  // namespace kiv::emulator
