#pragma once
// The memory of a logger holding one recording: sectors 0 to stopSector() are made on
// demand from the generated signal; every other sector reads as erased.

#include <array>
#include <cstdint>
#include <vector>

#include "emulation/emulator/GeneratedSignal.h"
#include "emulation/emulator/SectorFormat.h"
#include "emulation/emulator/SectorSensors.h"

namespace kiv::emulator {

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
    // The LED flashes the logger counted by the time it had taken `samples`.
    std::uint32_t flashesAfter(std::uint32_t samples) const;
    void writeTrailer(Sector& s, const SectorSensors& v) const;

    GeneratedSignal signal_;
    SectorFormat format_;
    std::vector<std::uint32_t> sectorStarts_;  // first sample per sector, then the sample count
};

}  // namespace kiv::emulator
