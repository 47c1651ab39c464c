#pragma once
// The samples of an emulated recording, computed from a script and a seed. Any sample can
// be computed on its own, so a week-long recording is never held in memory; these are also
// the values a host's decoder must give back, sample for sample.

#include <cstdint>
#include <span>
#include <vector>

#include "emulation/emulator/SignalFormat.h"
#include "emulation/emulator/SignalScript.h"
#include "emulation/emulator/Triplet.h"

namespace kiv::emulator {

class GeneratedSignal {
public:
    GeneratedSignal(SignalScript script, std::uint64_t seed, SignalFormat format);

    std::uint32_t sampleCount() const { return sampleCount_; }
    const SignalFormat& format() const { return format_; }
    const SignalScript& script() const { return script_; }

    // Raw accelerometer codes of sample i (i < sampleCount()). Kept clear of the codes a
    // logger reserves (a zero high byte, 254/255 triplets).
    Triplet accel(std::uint32_t i) const;
    // Raw magnetometer codes (10-bit, 512 = no field) of sample i.
    Triplet mag(std::uint32_t i) const;
    // Sample i equals sample i - 1 (accelerometer, and magnetometer when present).
    bool repeatsPrevious(std::uint32_t i) const;
    // How many samples from i on repeat sample i - 1, counting no further than `limit`.
    std::uint32_t repeatsFrom(std::uint32_t i, std::uint32_t limit) const;
    // The first sample past the still stretch that sample i lies in, every sample of which is
    // sample i; i + 1 where the signal moves.
    std::uint32_t stillUntil(std::uint32_t i) const;
    // Samples i to the end of the moving stretch that i lies in, as kept when the signal was made;
    // none where i is still, or its moving samples were not kept.
    std::span<const Triplet> keptMovingFrom(std::uint32_t i) const;

    // Samples [first, first + count) in order.
    std::vector<Triplet> accelSamples(std::uint32_t first, std::uint32_t count) const;
    std::vector<Triplet> magSamples(std::uint32_t first, std::uint32_t count) const;

    // Moving samples are made once, when the signal is made, up to this many of them in all;
    // a signal that moves longer makes them again whenever they are asked for.
    static constexpr std::uint32_t kMostMovingSamplesKept = 4'000'000;

private:
    std::size_t segmentOf(std::uint32_t i) const;
    // The first sample past segment `seg`.
    std::uint32_t segmentEnd(std::size_t seg) const;
    Triplet makeAccel(std::uint32_t i) const;
    Triplet makeMag(std::uint32_t i) const;
    std::uint16_t accelCode(double g) const;
    Triplet quantiseMag(double fx, double fy, double fz) const;

    SignalScript script_;
    std::uint64_t seed_;
    SignalFormat format_;
    std::vector<std::uint32_t> segmentStarts_;  // first sample of each segment
    std::uint32_t sampleCount_ = 0;
    // The samples of each moving segment, made once (none for a still one, or when too many).
    std::vector<std::vector<Triplet>> movingAccel_;
    std::vector<std::vector<Triplet>> movingMag_;
};

}  // namespace kiv::emulator
