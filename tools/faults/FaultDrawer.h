#pragma once
// What the families of faults share as a road's faults are drawn (SimulatedFaults.h): the seed's
// draws, the road and what its clean twin did, the faults drawn so far, and the draws that more
// than one family makes. Each family draws its shapes in a file of its own beside this one, from
// the road's one stream of draws (a dock's neighbour pulled out beside a slow logger apart), in
// the order the road asks for its faults: which file a shape is kept in changes nothing a seed draws.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "emulation/emulator/LoggerFaults.h"
#include "tools/SeededDraws.h"
#include "tools/SimulatedFaults.h"
#include "tools/SimulatedRoad.h"

namespace kiv::tools::sim::faults {

using emulator::LoggerFaults;
using std::chrono::milliseconds;

// Each later road of a seed draws from a stream of its own.
inline constexpr std::uint64_t kLaterRoadStreams = 0x9E3779B97F4A7C15ull;
// The bytes of a sector that hold its counter.
inline constexpr std::size_t kCounterFirst = 252, kCounterLast = 254;
inline constexpr std::uint32_t kBatteryTestReadings = 20;

// A command whose reply a fault can hit: its length, and the bytes of it that the host reads
// (a garble elsewhere changes nothing).
struct Reply {
    std::uint8_t command;
    std::size_t bytes;
    std::vector<std::pair<std::size_t, std::size_t>> read;  // from, to (both included)
    double weight;  // how often a fault picks it, among the replies the logger gave
};
const std::vector<Reply>& replies();

// A pattern's garbles (FaultDrawer::drawPattern) put in turn behind those of `g`, each letter
// its value of `values` (X the first), W a whole reply; `say` tells a letter's value in `text`.
void putPattern(LoggerFaults::GarbleReply& g, const std::string& pattern, const std::array<std::uint8_t, 3>& values,
                std::ostream& text, const std::function<std::string(char letter, std::uint8_t value)>& say);

std::string commandText(std::uint8_t command);
std::string hex(unsigned value);
std::string secondsText(milliseconds d);

struct FaultDrawer {
    FaultDrawer(std::uint64_t seed, const RoadDraw& road, const RoadOutcome& twin, std::size_t roadIndex,
                const std::vector<bool>& holdsAnother);

    FaultDraw draw();
    // A fault of `kind` on `logger`, or a garble in its place where the logger cannot take it.
    void add(FaultKind kind, std::size_t logger);
    // The shapes drawn from streams of their own, after the others.
    void drawApart();
    // The road's draw, once the shapes drawn on every road, whatever else it drew, are added.
    FaultDraw finish();

    LoggerFaults& faultsOf(std::size_t logger) { return result.faults.loggers[logger]; }
    const LoggerOutcome& cleanOf(std::size_t logger) const { return twin.loggers[logger]; }
    const std::array<std::uint32_t, 256>& requestsOf(std::size_t logger) const { return cleanOf(logger).requests; }
    // The twin's road says nothing of a logger that holds another recording than its twin.
    bool holdsAnotherRecording(std::size_t logger) const
    {
        return logger < holdsAnother.size() && holdsAnother[logger];
    }
    // Whether the logger streamed a recording on its clean road.
    bool streams(std::size_t logger) const;

    // A reply the logger gave on its clean road, at least `minBytes` long; none when it gave none.
    const Reply* drawReply(std::size_t logger, std::size_t minBytes);
    std::uint8_t drawMask();
    // A pattern of garbles reply by reply: letters for distinct garbles, W for a whole reply.
    // Never one garble twice in a row (a residual).
    std::string drawPattern();

    const std::uint64_t seed;
    SeededDraws draws;
    const RoadDraw& road;
    const RoadOutcome& twin;
    const std::size_t roadIndex;
    const std::vector<bool>& holdsAnother;
    FaultDraw result;
};

// The families, each in its file of this folder. A fault's function fills in its text and what
// it waits for, and says false where its logger cannot take it on this road.
bool drawGarble(FaultDrawer& d, DrawnFault& fault);       // Garbles.cpp
bool drawLate(FaultDrawer& d, DrawnFault& fault);         // LateAndCutReplies.cpp
bool drawCut(FaultDrawer& d, DrawnFault& fault);          // LateAndCutReplies.cpp
bool drawStale(FaultDrawer& d, DrawnFault& fault);        // StaleBytes.cpp
bool drawStray(FaultDrawer& d, DrawnFault& fault);        // StreamFaults.cpp
bool drawSlip(FaultDrawer& d, DrawnFault& fault);         // StreamFaults.cpp
bool drawReads(FaultDrawer& d, DrawnFault& fault);        // StreamFaults.cpp
bool drawLoggerFault(FaultDrawer& d, DrawnFault& fault);  // LoggerOwnFaults.cpp
bool drawHost(FaultDrawer& d, DrawnFault& fault);         // HostBytes.cpp
bool drawBattery(FaultDrawer& d, DrawnFault& fault);      // BatteryFaults.cpp
bool drawUnplug(FaultDrawer& d, DrawnFault& fault);       // DriverCallFaults.cpp
bool drawSwap(FaultDrawer& d, DrawnFault& fault);         // DriverCallFaults.cpp
bool drawCancel(FaultDrawer& d, DrawnFault& fault);       // DriverCallFaults.cpp
bool drawCloud(FaultDrawer& d, DrawnFault& fault);        // CloudFaults.cpp

// Shapes each drawn from a stream of its own beside a road's other faults, so that a seed keeps
// the faults it drew before them: a bad-stopped logger's stop told short or as none alike twice
// in a row (Garbles.cpp), a set-up's commit lost on its way (HostBytes.cpp), a note that cannot
// be stored (NoteFaults.cpp), the test of a battery that is not connected garbled low
// (BatteryFaults.cpp).
void drawBadStopToldAgain(FaultDrawer& d);
void drawCommitsLost(FaultDrawer& d);
void drawNote(FaultDrawer& d);
void drawBatteryGarbledLow(FaultDrawer& d);
// Drawn on every road, faulty or not, each from a stream of its own (NoteFaults.cpp): the road on
// another computer, and another program that stores notes on the road's device-log folder.
void drawAnotherComputer(FaultDrawer& d);
void drawAnotherProgram(FaultDrawer& d);

// The dock's faults (DockFaults.cpp), each the road's whole draw. A neighbour pulled out beside a
// slow logger whose battery was not read draws from a stream of its own, and says false where the
// road has no such logger or the draw passes it by.
bool drawPulledOutBesideAnUnreadBattery(FaultDrawer& d);
void drawHeldUpHub(FaultDrawer& d);
void drawMany(FaultDrawer& d);

// Whether a stop sector told short at `told` is one the logger's own accounts give away
// (LoggerOwnFaults.cpp); the reads after a whole first read are drawn with such a stop too.
bool accountsShowShortStop(const LoggerOutcome& clean, std::uint32_t told);

}  // namespace kiv::tools::sim::faults
