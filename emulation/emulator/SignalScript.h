#pragma once
// A script of postures and movements: what the wearer of an emulated logger did. The
// generated recording (GeneratedSignal) follows it sample by sample.

#include <array>
#include <cstdint>
#include <vector>

#include "emulation/emulator/SignalSegment.h"

namespace kiv::emulator {

class SignalScript {
public:
    // A still stretch: every sample identical, so the logger stores it as runs.
    SignalScript& still(double seconds, Posture posture);
    // A movement: oscillation along gravity plus noise, so every sample differs.
    SignalScript& move(double seconds, Posture posture, double amplitudeG = 0.4,
                       double frequencyHz = 1.8, double noiseG = 0.05);

    // A day-like mix of still and moving stretches of `totalSeconds`, the same for the same seed.
    static SignalScript dayLike(std::uint64_t seed, double totalSeconds);

    const std::vector<SignalSegment>& segments() const { return segments_; }
    double totalSeconds() const;

private:
    std::vector<SignalSegment> segments_;
};

// Gravity in g along the logger's x, y, z axes for a posture.
std::array<double, 3> gravityOf(Posture posture);
// The earth's field along the logger's axes, as a fraction of the magnetometer's half scale.
std::array<double, 3> fieldOf(Posture posture);

}  // namespace kiv::emulator
