#pragma once
// Writes the sample groups of one memory sector from a generated signal, in the logger's
// format: 3-byte groups (8-bit x, y, z) or 4-byte groups (the high 8 bits of each axis and a
// byte with the two low bits of x, y and z in bits 0-1, 2-3 and 4-5); a repeated sample is
// stored once and followed by a run marker counting its repetitions (0, 0, n or 0, 0, 0, n).
// With an interleaved magnetometer every sample group is followed by a magnetometer group;
// a run marker is followed by the next sample and its magnetometer group, then one filler
// group, so that the run's magnetometer marker lines up with the accelerometer's.

#include <cstdint>
#include <span>

#include "emulation/emulator/GeneratedSignal.h"
#include "emulation/emulator/SectorFormat.h"

namespace kiv::emulator {

class SectorEncoder {
public:
    // Repetitions below this are written out sample by sample.
    static constexpr std::uint32_t kMinRun = 2;
    static constexpr std::uint32_t kMaxRun = 255;

    SectorEncoder(const GeneratedSignal& signal, const SectorFormat& format)
        : signal_(signal), format_(format)
    {
    }

    // Encodes the sector whose first sample is `first` into `payload` (format.payloadBytes
    // long; groups after the recording's last sample are left erased, 0xFF). Returns the first
    // sample of the next sector.
    std::uint32_t encode(std::uint32_t first, std::span<std::uint8_t> payload) const;
    // The first sample of the next sector, without writing anything.
    std::uint32_t nextSectorStart(std::uint32_t first) const { return encode(first, {}); }

    // Group writers, exposed for the tests of the byte layouts.
    static void putSample(std::uint8_t* group, const Triplet& t, std::size_t bytesPerSample);
    static void putMag(std::uint8_t* group, const Triplet& m, std::size_t bytesPerSample);
    static void putRun(std::uint8_t* group, std::uint32_t count, std::size_t bytesPerSample,
                       bool runCountPlusOne);

private:
    std::uint32_t encodePlain(std::uint32_t first, std::uint8_t* out) const;
    std::uint32_t encodeInterleaved(std::uint32_t first, std::uint8_t* out) const;
    std::uint8_t* group(std::uint8_t* out, std::size_t k) const
    {
        return out ? out + k * format_.bytesPerSample : nullptr;
    }

    const GeneratedSignal& signal_;
    SectorFormat format_;
};

}  // namespace kiv::emulator
