#pragma once
// One seed of the link simulation: its road is drawn and run clean (the twin), its faults are
// drawn from the seed and from what the twin's road did, the road is run again with them, and
// every logger is judged against its twin (RoadJudge). The same seed ends the same way on any
// machine, at any load, in any process.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "tools/RoadJudge.h"
#include "tools/SimulatedFaults.h"
#include "tools/SimulatedRoad.h"

namespace kiv::tools::sim {

// Everything of one seed's two roads.
struct SeedRun {
    std::uint64_t seed = 0;
    RoadDraw road;
    FaultDraw faults;
    RoadOutcome twin;
    RoadOutcome faulty;
    RoadVerdict verdict;
};

// What a run of many seeds keeps of one.
struct SeedResult {
    std::uint64_t seed = 0;
    Verdict verdict = Verdict::Same;
    std::array<bool, kFaultKinds> drawn{};
    std::array<bool, kFaultKinds> inPlay{};
    // For a LOST seed: its loggers and what differed, and its faults.
    std::string lost;
};

// Runs both roads of `seed` in `folder`/twin and `folder`/faulty, which it empties first.
// `afterEachRoad` is given to both roads (runRoad): a test plants there a mistake of the program,
// which then hits the twin as well.
SeedRun runSeed(std::uint64_t seed, const std::filesystem::path& folder, bool keepLog = false,
                const AfterRoad& afterEachRoad = nullptr);
SeedResult resultOf(const SeedRun& run);
// runSeed and resultOf, leaving `folder` empty.
SeedResult simulateSeed(std::uint64_t seed, const std::filesystem::path& folder);

// A result as one line of text and back, for the worker processes; nothing when the line is
// not one.
std::string toLine(const SeedResult& result);
std::optional<SeedResult> fromLine(const std::string& line);

}  // namespace kiv::tools::sim
