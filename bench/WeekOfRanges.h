#pragma once
// A week of analysis results for the export benchmarks. The exports read only the day records
// and the range lists of a recording, so the week is made in those terms: a short scripted
// recording is analysed for real, then given seven validation days and a main range list of a
// day spent in five-minute rounds of sitting, standing, a minute's walk and standing again
// (about 1,150 ranges and 17,000 strides a day).

#include "tests/core/exports/ExportScene.h"

namespace kiv::bench {

constexpr std::uint32_t kWeekDays = 7;

inline void fillWeek(kiv::test::ExportScene& scene, kiv::FileHandle h)
{
    using kiv::test::kSamplesPerDay;
    scene.setDays(h, {2026, 3, 2, 0, 0, 0}, std::vector<kiv::test::SceneDay>(kWeekDays));
    for (std::uint32_t s = 0; s + 3000 <= kWeekDays * kSamplesPerDay; s += 3000) {
        scene.add(h, s, s + 1799, kiv::RANGE_SEDENTARY);
        scene.add(h, s + 1800, s + 2099, kiv::RANGE_UPRIGHT);
        scene.addStepping(h, s + 2100, s + 2699, 10);
        scene.add(h, s + 2700, s + 2999, kiv::RANGE_UPRIGHT);
        scene.addTransition(h, s + 1800, kiv::RANGE_SEDENTARY_TO_UPRIGHT);
        scene.addTransition(h, s + 2999, kiv::RANGE_UPRIGHT_TO_SEDENTARY);
    }
}

}  // namespace kiv::bench
