#pragma once
// The command line of kiv_link_simulation, apart from its main so that its tests can run it:
// many seeds in worker processes, or one seed replayed with what its roads did.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "tools/LinkSimulation.h"

namespace kiv::tools::sim {

struct LinkSimulationOptions {
    std::uint64_t seeds = 1000;
    std::uint64_t from = 1;
    unsigned jobs = 1;
    std::optional<std::uint64_t> seed;  // replay this one alone
    bool verbose = false;
    std::string keep;  // folder to keep a replayed seed's roads in
    bool list = false;  // a line for every seed, not only the LOST ones
};

// The options of the run, or the exit status of a program that ends here, having written what
// it has to say to `out` (the help) or `err` (a mistake, with the option list).
std::variant<LinkSimulationOptions, int> parseLinkSimulationOptions(int argc, const char* const* argv,
                                                                    std::ostream& out, std::ostream& err);

// How one seed is run into its result in a folder of its own: simulateSeed, or a stand-in.
using SeedRunner = std::function<SeedResult(std::uint64_t seed, const std::filesystem::path& folder)>;
// A road that has not ended after this long of real time has hung (a loop that never looks at the
// clock, which then never moves on). The longest road takes seconds in a release build, a few
// minutes in the sanitizer build on a busy machine.
inline constexpr unsigned kHungRoadSeconds = 1800;

// Seeds from `from` on, `count` of them, each in a worker process of its own kind (`jobs` of them
// at a time), so that a road that crashes, hangs or throws is its seed's LOST and the run goes
// on; the results in seed order, one for every seed, whatever the number of processes.
std::vector<SeedResult> simulateSeeds(std::uint64_t from, std::uint64_t count, unsigned jobs,
                                      const SeedRunner& runner = simulateSeed,
                                      unsigned hungAfterSeconds = kHungRoadSeconds);

// Runs `body` in a child process, passing on to `out` what it writes there, and returns its
// status; a body that crashes, throws or hangs past `hungAfterSeconds` gives 1, with a last line
// saying how it ended (`what` names it: "seed 12").
int runApart(const std::string& what, const std::function<int(std::ostream&)>& body, std::ostream& out,
             unsigned hungAfterSeconds = kHungRoadSeconds);

// What a run prints: one line per LOST seed, naming `program` to replay it, then the counts. With
// `list`, first a line for every seed: its class and the fault kinds drawn for it, those that came
// into play marked with a *, so that two runs can be told apart seed by seed.
void printResults(const std::vector<SeedResult>& results, const std::string& program, std::ostream& out,
                  bool list = false);

// The whole program: 0 when no seed was LOST, 1 when one was, 2 for a bad command line.
int runLinkSimulation(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace kiv::tools::sim
