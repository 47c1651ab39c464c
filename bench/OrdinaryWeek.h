#pragma once
// A week of ordinary days at 20 Hz, for the benchmarks that analyse or export a whole week:
// nights in bed, desk work, walks, a ride, evenings on the sofa, an hour off the leg.

#include "tests/support/ScriptedRecording.h"

namespace bench {

inline kiv::test::ScriptedRecording ordinaryWeek()
{
    using kiv::test::kHour;
    using kiv::test::kMinute;
    using Posture = kiv::test::ScriptedRecording::Posture;
    kiv::test::ScriptedRecording r;
    r.rate(20).startingAt(kiv::DateTime(2026, 3, 2, 0, 0, 0));
    const Posture sides[] = {Posture::LyingBack, Posture::LyingLeft, Posture::LyingRight};
    for (int day = 0; day < 7; ++day) {
        for (int turn = 0; turn < 14; ++turn)  // 7 h in bed, turning over every half hour
            r.moving(20, sides[turn % 3], 0.3, 0.5, 0.05).lying(sides[(turn + 1) % 3], 30 * kMinute - 20);
        r.walking(10 * kMinute).standing(5 * kMinute).sitting(20 * kMinute);
        r.cycling(25 * kMinute).walking(3 * kMinute);
        for (int hour = 0; hour < 8; ++hour)  // desk work with a short walk each hour
            r.sitting(45 * kMinute).standing(2 * kMinute).walking(3 * kMinute).moving(10 * kMinute, Posture::LyingBack,
                                                                                      0.1, 1.5, 0.04);
        r.walking(30 * kMinute).standing(10 * kMinute);
        r.sitting(3 * kHour).moving(30 * kMinute, Posture::LyingBack, 0.05, 4.0, 0.03);  // sofa, then a bus
        r.nonWear(kHour + 2 * kMinute);
        const double dayEnd = (day + 1) * 86400.0;
        if (r.seconds() < dayEnd)
            r.sitting(dayEnd - r.seconds());
    }
    return r;
}

}  // namespace bench
