/*
 * Builds a list of still and moving stretches, either one at a time through chained calls or at
 * random from a seed, and gives the directions of gravity and of the earth's field for a posture.
 * The random script takes its draws from one generator stream, so what a stretch looks like
 * depends on how many draws came before it. Adding, removing or reordering a draw therefore
 * changes the script of a seed.
 */
#include "emulation/emulator/SignalScript.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "emulation/emulator/SplitMix.h"

namespace kiv::emulator {

SignalScript& SignalScript::still(double seconds, Posture posture)
{
    segments_.push_back({SignalSegment::Kind::Still, seconds, posture, 0, 0, 0});
    return *this;
}

SignalScript& SignalScript::move(double seconds, Posture posture, double amplitudeG,
                                 double frequencyHz, double noiseG)
{
    segments_.push_back(
        {SignalSegment::Kind::Move, seconds, posture, amplitudeG, frequencyHz, noiseG});
    return *this;
}

SignalScript SignalScript::dayLike(std::uint64_t seed, double totalSeconds)
{
    // The posture is picked by remainder, so the order and size of this table also decide what a
    // seed yields.
    constexpr std::array<Posture, 4> postures{Posture::LyingBack, Posture::LyingSide,
                                              Posture::Sitting, Posture::Standing};
    constexpr double kMinStill = 20, MaxStill = 1800;
    constexpr double kMinMove = 10, MaxMove = 600;
    SplitMix rng(seed);
    SignalScript script;
    double left = totalSeconds;
    while (left > 0) {
        const Posture posture = postures[rng.next() % postures.size()];
        const bool moving = rng.unit() < 0.4;
        const double span = moving ? kMinMove + rng.unit() * (MaxMove - kMinMove)
                                   : kMinStill + rng.unit() * (MaxStill - kMinStill);
        // Whole seconds, cut to what is left: with 50.5 s to go, a span of 300.7 s becomes 50.5 s
        // and ends the loop. The floored span is at least 10, so the loop always advances.
        const double seconds = std::min(left, std::floor(span));
        if (moving) {
            // One draw a statement: the arguments of a call are evaluated in an order each
            // compiler picks, and the script of a seed must not depend on the compiler. Drawn
            // last to first, the order the builds made with gcc have always drawn them in.
            const double noiseG = 0.02 + 0.06 * rng.unit();
            const double frequencyHz = 1.0 + 2.0 * rng.unit();
            const double amplitudeG = 0.2 + 0.5 * rng.unit();
            script.move(seconds, posture, amplitudeG, frequencyHz, noiseG);
        } else {
            script.still(seconds, posture);
        }
        left -= seconds;
    }
    return script;
}

double SignalScript::totalSeconds() const
{
    // The start value must be 0.0: with an int 0 the sum would be truncated at each step.
    return std::accumulate(segments_.begin(), segments_.end(), 0.0,
                           [](double sum, const SignalSegment& s) { return sum + s.seconds; });
}

std::array<double, 3> gravityOf(Posture posture)
{
    switch (posture) {
    case Posture::LyingBack: return {0.0, 0.0, 1.0};
    case Posture::LyingSide: return {1.0, 0.0, 0.0};
    // Leaning 30 degrees: 0.5 and 0.866 are its sine and cosine, so the length stays about 1 g.
    case Posture::Sitting: return {0.5, 0.0, 0.866};
    case Posture::Standing: return {0.0, -1.0, 0.0};
    case Posture::Upright: return {-1.0, 0.0, 0.0};
    case Posture::UpsideDown: return {1.0, 0.0, 0.0};
    case Posture::LyingLeft: return {0.0, -1.0, 0.0};
    case Posture::LyingRight: return {0.0, 1.0, 0.0};
    case Posture::LyingFront: return {0.0, 0.0, -1.0};
    }
    return {0.0, 0.0, 1.0};
}

std::array<double, 3> fieldOf(Posture posture)
{
    switch (posture) {
    case Posture::LyingBack: return {0.30, 0.20, -0.45};
    case Posture::LyingSide: return {-0.45, 0.20, 0.30};
    case Posture::Sitting: return {0.10, 0.35, -0.40};
    case Posture::Standing: return {0.30, 0.45, 0.20};
    case Posture::Upright: return {-0.20, 0.45, 0.30};
    case Posture::UpsideDown: return {0.20, -0.45, 0.30};
    case Posture::LyingLeft: return {0.45, -0.30, 0.20};
    case Posture::LyingRight: return {-0.45, 0.30, 0.20};
    case Posture::LyingFront: return {-0.30, 0.20, 0.45};
    }
    return {0.0, 0.0, 0.0};
}

}  // namespace kiv::emulator
