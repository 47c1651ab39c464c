#pragma once
// The faults of a simulated road, drawn from its seed and from what its clean twin's road did
// (the commands each logger took, the sectors it streamed, the driver calls made), so that a
// fault falls where the road really goes: a garble of a reply the road asks for, an unplug at a
// driver call the road makes, a slip inside the stream the road reads.
//
// Left out by construction, since no rule without a checksum can see them: the same garble of
// one reply twice in a row, one garbled sample byte, a slip that changes no sector counter (back
// in step before the next one, or shifting bytes that read the same), the same slip on both reads,
// and the same garble in half or more of one command's replies (where readings honestly wander,
// the middle one would be it).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/SimulatedRoad.h"

namespace kiv::tools::sim {

enum class FaultKind { Garble, Late, Cut, Stray, Slip, Unplug, Battery };
inline constexpr std::size_t kFaultKinds = 7;
const char* nameOf(FaultKind kind);

struct DrawnFault {
    FaultKind kind = FaultKind::Garble;
    std::size_t logger = 0;
    std::string text;  // what the fault does, for the replay
    // The command its first effect waits for, and how many requests of it come before
    // (nothing: the fault needs no request, or is judged from what the logger has left).
    std::optional<std::uint8_t> command;
    std::uint32_t requestsBefore = 0;
};

struct FaultDraw {
    RoadFaults faults;
    std::vector<DrawnFault> drawn;
};

// One to three faults on one or more of the road's loggers.
FaultDraw drawFaults(std::uint64_t seed, const RoadDraw& road, const RoadOutcome& twin);

// Whether the fault came into play on the faulty road.
bool cameIntoPlay(const DrawnFault& fault, const FaultDraw& draw, const RoadOutcome& faulty);

// What --help says of the faults.
std::string faultHelp();

}  // namespace kiv::tools::sim
