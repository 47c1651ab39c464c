#pragma once
// The memory of a logger holding one recording: sectors 0 to stopSector() are made on
// demand from the generated signal; every other sector reads as erased.

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "emulation/emulator/GeneratedSignal.h"
#include "emulation/emulator/SectorFormat.h"
#include "emulation/emulator/SectorSensors.h"

namespace kiv::emulator {

class RecordingMemory {
public:
    using Sector = std::array<std::uint8_t, 256>;

    RecordingMemory(GeneratedSignal signal, SectorFormat format);
    RecordingMemory(const RecordingMemory&) = delete;
    RecordingMemory& operator=(const RecordingMemory&) = delete;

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

    // A recording of up to this many sectors keeps each sector once made; a longer one makes
    // them again whenever they are asked for.
    static constexpr std::uint32_t kMostSectorsKept = 32'768;

private:
    // The LED flashes the logger counted by the time it had taken `samples`.
    std::uint32_t flashesAfter(std::uint32_t samples) const;
    void writeTrailer(Sector& s, const SectorSensors& v) const;
    Sector make(std::uint32_t n) const;

    GeneratedSignal signal_;
    SectorFormat format_;
    std::vector<std::uint32_t> sectorStarts_;  // first sample per sector, then the sample count
    // A sector is asked for by every read of it: by each road that downloads the recording (a
    // road and its twin share it), by every read again, and by whoever checks a file against it.
    mutable std::mutex keptMutex_;
    mutable std::vector<Sector> kept_;
    mutable std::vector<bool> made_;
};

}  // namespace kiv::emulator
