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

// One road of a seed's sequence: its faults, the clean twin's road and the faulty one, and how
// the faulty one was judged.
struct RoadRun {
    FaultDraw faults;
    RoadOutcome twin;
    RoadOutcome faulty;
    RoadVerdict verdict;
};

// Everything of one seed: its loggers, and the roads they went, each beside its clean twin.
struct SeedRun {
    std::uint64_t seed = 0;
    RoadDraw road;
    std::vector<RoadRun> roads;
    // The worst of the roads': each logger's worst verdict, and what was wrong with each road,
    // named by the road ("road 2: ...").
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

// Runs the seed's sequence of roads clean in `folder`/twin, then with the faults drawn for each
// road in `folder`/faulty (each emptied first), and judges each faulty road against its twin.
// `afterEachRoad` is given to every road of both (RoadSequence): a test plants there a mistake of
// the program, which then hits the twin as well.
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
