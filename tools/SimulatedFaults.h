#pragma once
// The faults of a simulated road, drawn from its seed and from what its clean twin's road did
// (the commands each logger took, the bytes written to it, the sectors it streamed, the driver
// calls made, those of stage 0 apart), so that a fault falls where the road really goes: a
// garble of a reply the road asks for, an unplug or a swap at a driver call the road makes, a
// slip inside the stream the road reads, a byte lost among those the road writes. Each family of
// faults is drawn in a file of its own (tools/faults).
//
// Every fault the emulated loggers and bus can make is drawn, in every shape, but for those no
// rule without a checksum can tell from what an honest logger sends (residuals(): each with its
// reason). Those the draws keep out by construction.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/SimulatedRoad.h"

namespace kiv::tools::sim {

enum class FaultKind {
    Garble,   // a byte of a reply, reply by reply
    Late,     // replies or their last bytes late, up to a minute
    Cut,      // a reply cut short, a logger falling silent
    Stray,    // a stray byte in the stream
    Slip,     // a byte lost and another gained in the stream of the first read
    Unplug,   // a logger pulled out at some driver call
    Battery,  // readings that wander within tolerance, or garbles that make the battery be tested again,
              // or a battery that is not connected with readings garbled low
    Logger,   // the logger's own: parameter writes that do not take, a garbled start-block echo, a
              // wrong stop sector, a stream that stops
    Reads,    // faults of the second and third reads: after a clean first, or other slips on each
    Swap,     // a logger pulled out and another, or the same one, plugged in while stage 0 reads the ports
    Host,     // bytes the program writes to a logger, lost or garbled
    Stale,    // bytes that come long after a request, between one job and the next
    Cancel,   // the user cancels the road at some driver call
    Cloud,    // the upload: no answer, a wrong answer, the file changed on the disk before it
    Many,     // faults on four to eight loggers of a dock
    Note,     // the note of how a recording was made cannot be stored
    Elsewhere,  // the road runs on another computer, whose program has noted nothing
    Shared,   // another program stores notes on the road's device-log folder
};
inline constexpr std::size_t kFaultKinds = 18;
const char* nameOf(FaultKind kind);

struct DrawnFault {
    FaultKind kind = FaultKind::Garble;
    std::size_t logger = 0;
    std::string text;  // what the fault does, for the replay
    // The command its first effect waits for, and how many requests of it come before
    // (nothing: the fault needs no request, or is judged otherwise).
    std::optional<std::uint8_t> command;
    std::uint32_t requestsBefore = 0;
    // Host: the first of the bytes written to the logger that it changes. Reads: the first read
    // (from 0) with a fault.
    std::uint32_t from = 0;
    // Host: the byte is one of the next parameter block's, wherever that comes (LoggerFaults::blockByte).
    bool inTheBlock = false;
};

struct FaultDraw {
    RoadFaults faults;
    std::vector<DrawnFault> drawn;
};

// One to three faults on one or more of the road's loggers; now and then, in a dock of four or
// more, one on each of four to eight of them; or, in a dock of six or more, a neighbour pulled out
// during the battery test beside a logger slow to answer it whose battery the connection could
// not read. Beside the first two, now and then shapes drawn from streams of their own: a
// bad-stopped logger's stop-sector reply garbled alike twice in a row, a set-up's commit lost,
// a note of a recording that cannot be stored, the test of a battery that is not connected garbled
// low; and on any road, now and then, the road on another computer, or another program storing
// notes on its device-log folder.
// `roadIndex` names the road of the seed's sequence (from 0): the first always has faults, a
// later one now and then none. Faults are drawn against what the twin's loggers hold: a logger
// marked in `holdsAnother` holds another recording on the faulty road than on the twin's (an
// earlier faulty road did not set it up where the twin's did, or the other way round), and takes
// no fault on this road.
FaultDraw drawFaults(std::uint64_t seed, const RoadDraw& road, const RoadOutcome& twin, std::size_t roadIndex = 0,
                     const std::vector<bool>& holdsAnother = {});

// Whether the fault came into play on the faulty road.
bool cameIntoPlay(const DrawnFault& fault, const FaultDraw& draw, const RoadOutcome& faulty);
// Whether the fault falls on the road as a whole rather than on one logger of it.
bool ofTheWholeRoad(const DrawnFault& fault);

// What --help says of the faults: each kind and its shapes.
std::string faultHelp();
// The shapes left out, each with the reason no rule without a checksum can see it.
std::string residuals();

}  // namespace kiv::tools::sim
