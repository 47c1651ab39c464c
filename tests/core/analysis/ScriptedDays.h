#pragma once
// Whole days for the analysis tests that find time in bed.
#include <algorithm>

#include "tests/core/validate/MoraRecordings.h"
#include "tests/support/ScriptedRecording.h"

namespace kiv::test {

// Still for `seconds` in `posture`, stirring for a minute every half hour as a wearer does: hours
// without a stir would be a logger taken off.
inline ScriptedRecording& stirring(ScriptedRecording& r, emulator::Posture posture, double seconds)
{
    for (double left = seconds; left > 0; left -= 30 * kMinute)
        r.moving(kMinute, posture, 0.3, 0.5, 0.05).still(std::min(left, 30 * kMinute) - kMinute, posture);
    return r;
}

// From midnight: 7 hours in bed on the left side, 16 hours of walks between sits, an hour on the
// sofa.
inline ScriptedRecording nightThenActiveDay(std::uint8_t rate)
{
    ScriptedRecording r;
    r.rate(rate).startingAt(DateTime(2026, 3, 2, 0, 0, 0));
    stirring(r, emulator::Posture::LyingLeft, 7 * kHour);
    activeDay(r, 16);
    return stirring(r, emulator::Posture::LyingBack, kDay - r.seconds());
}

}  // namespace kiv::test
