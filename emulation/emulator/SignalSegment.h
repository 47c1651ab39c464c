#pragma once

namespace kiv::emulator {

// How the logger lies against gravity. The last five are the thigh-worn logger's faces: the
// thigh upright (gravity along -x), upside down (+x), the logger on the thigh's left (-y) or
// right (+y) side, or facing the ground (-z); LyingBack (+z) is the thigh lying level, as
// when sitting.
enum class Posture { LyingBack, LyingSide, Sitting, Standing, Upright, UpsideDown, LyingLeft, LyingRight, LyingFront };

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
