/*
 * Packs samples into the fixed-size groups of a sector payload, replacing stretches of identical
 * samples with a run marker. The same code serves for writing and for measuring: with an empty
 * payload the output pointer is null, nothing is stored, and the returned index still tells where
 * the next sector starts. Both uses must take identical decisions, or the sector starts would no
 * longer fit the bytes.
 */
#include "emulation/emulator/SectorEncoder.h"

#include <algorithm>
#include <cstring>

#include "emulation/emulator/LoggerProtocol.h"

namespace kiv::emulator {

namespace {
constexpr int kMagFullCode = 1023;
}

void SectorEncoder::putSample(std::uint8_t* g, const Triplet& t, std::size_t bytesPerSample)
{
    if (!g)
        return;
    if (bytesPerSample == 3) {
        g[0] = std::uint8_t(t.x);
        g[1] = std::uint8_t(t.y);
        g[2] = std::uint8_t(t.z);
        return;
    }
    g[0] = std::uint8_t(t.x >> 2);
    g[1] = std::uint8_t(t.y >> 2);
    g[2] = std::uint8_t(t.z >> 2);
    // The low two bits of x, y and z sit in bits 0-1, 2-3 and 4-5. An x of 513 is stored as 128
    // with low bits 1.
    g[3] = std::uint8_t((t.x & 3) | ((t.y & 3) << 2) | ((t.z & 3) << 4));
}

void SectorEncoder::putMag(std::uint8_t* g, const Triplet& m, std::size_t bytesPerSample)
{
    if (!g)
        return;
    // The magnetometer's X is stored inverted in the second byte and its low bits are added
    // back: X = 1023 - 4 b1 + low, so b1 is rounded up.
    const int invertedX = kMagFullCode - m.x;
    // For X = 512 the inverted value is 511, b1 is 128 and the low part 1, and 1023 - 512 + 1
    // gives 512 again. Three-byte groups drop the low part.
    const int b1 = (invertedX + 3) / 4;
    const int lowX = 4 * b1 - invertedX;
    g[0] = std::uint8_t(m.y >> 2);
    g[1] = std::uint8_t(b1);
    g[2] = std::uint8_t(m.z >> 2);
    if (bytesPerSample == 4)
        g[3] = std::uint8_t((m.y & 3) | (lowX << 2) | ((m.z & 3) << 4));
}

void SectorEncoder::putRun(std::uint8_t* g, std::uint32_t count, std::size_t bytesPerSample,
                           bool runCountPlusOne)
{
    if (!g)
        return;
    // The zeros in the other bytes mark the group as a run; the count goes in its last byte, less
    // one for three-byte formats that ask for it.
    std::memset(g, 0, bytesPerSample);
    if (bytesPerSample == 3)
        g[2] = std::uint8_t(runCountPlusOne ? count - 1 : count);
    else
        g[3] = std::uint8_t(count);
}

std::uint32_t SectorEncoder::encode(std::uint32_t first, std::span<std::uint8_t> payload) const
{
    // A payload that is not empty must hold at least format_.payloadBytes, as that size, not the
    // span's own, is cleared. Groups left over at the end of the recording stay erased.
    std::uint8_t* out = payload.empty() ? nullptr : payload.data();
    if (out)
        std::memset(out, protocol::kErased, format_.payloadBytes);
    return format_.interleavedMagnetometer ? encodeInterleaved(first, out)
                                           : encodePlain(first, out);
}

std::uint32_t SectorEncoder::encodePlain(std::uint32_t first, std::uint8_t* out) const
{
    const std::size_t groups = format_.groups();
    const std::size_t bps = format_.bytesPerSample;
    const std::uint32_t n = signal_.sampleCount();
    std::uint32_t i = first;
    // Taken from the sector before, so a run may open a sector and then repeats a sample stored in
    // the previous one.
    Triplet previous = i > 0 && i <= n ? signal_.accel(i - 1) : Triplet{};
    for (std::size_t k = 0; k < groups && i < n; ++k) {
        const Triplet current = signal_.accel(i);
        if (i > 0 && current == previous) {
            const std::uint32_t run = signal_.repeatsFrom(i, i + kMaxRun);
            if (run >= kMinRun) {
                putRun(group(out, k), run, bps, format_.runCountPlusOne);
                // One group covers the whole run. The previous sample needs no update, because the
                // run repeated it.
                i += run;
                continue;
            }
        }
        putSample(group(out, k), current, bps);
        previous = current;
        ++i;
    }
    return i;
}

std::uint32_t SectorEncoder::encodeInterleaved(std::uint32_t first, std::uint8_t* out) const
{
    const std::size_t groups = format_.groups();
    const std::size_t bps = format_.bytesPerSample;
    const std::uint32_t n = signal_.sampleCount();
    std::uint32_t i = first;
    const bool hasPrevious = i > 0 && i <= n;
    Triplet previousAccel = hasPrevious ? signal_.accel(i - 1) : Triplet{};
    Triplet previousMag = hasPrevious ? signal_.mag(i - 1) : Triplet{};
    std::size_t k = 0;
    auto writePair = [&](std::size_t at, const Triplet& a, const Triplet& m) {
        putSample(group(out, at), a, bps);
        putMag(group(out, at + 1), m, bps);
        previousAccel = a;
        previousMag = m;
        ++i;
    };
    // Samples and magnetometer groups go in pairs, so an odd last group stays erased.
    while (k + 2 <= groups && i < n) {
        const Triplet a = signal_.accel(i), m = signal_.mag(i);
        // A run needs four groups: marker, next sample, its magnetometer group, filler.
        if (k + 4 <= groups && i > 0 && a == previousAccel && m == previousMag) {
            // The marker must be followed by a sample, so a run never takes the last one.
            const std::uint32_t run = std::min(signal_.repeatsFrom(i, i + kMaxRun), n - 1 - i);
            // With samples 100 to 103 alike and 104 in all, the run is capped at 104 - 1 - 100 = 3
            // and sample 103 follows the marker. Shorter runs fall through to an ordinary pair.
            if (run >= kMinRun) {
                putRun(group(out, k), run, bps, format_.runCountPlusOne);
                i += run;
                // i has already moved past the run, so this stores the sample after it; writePair
                // then advances i once more.
                writePair(k + 1, signal_.accel(i), signal_.mag(i));
                // memset has no null check of its own, unlike the put functions.
                if (out)
                    std::memset(group(out, k + 3), 0, bps);
                k += 4;
                continue;
            }
        }
        writePair(k, a, m);
        k += 2;
    }
    return i;
}

}  // namespace kiv::emulator
