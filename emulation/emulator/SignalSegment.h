#pragma once

namespace kiv::emulator {

enum class Posture { LyingBack, LyingSide, Sitting, Standing };

// One stretch of a signal script.
struct SignalSegment {
    enum class Kind { Still, Move };
    Kind kind = Kind::Still;
    double seconds = 0;
    Posture posture = Posture::LyingBack;
    double amplitudeG = 0;    // movement along the gravity axis
    double frequencyHz = 0;
    double noiseG = 0;        // per axis, uniform
};

}  // namespace kiv::emulator
