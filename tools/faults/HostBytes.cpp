// Bytes the program writes to a logger, lost or garbled on their way: anywhere, or among the last
// it writes (the set-up), and the commit of a set-up lost. They are there to prove that the host
// takes a set-up as made only where the logger shows that it holds it, whatever became of the
// bytes that sent it (tools/guards/set-up-check.patch takes that rule out), and takes a commit as
// come only from what the commit alone changes (commit-signs.patch): a start read back as sent, or
// a grown set-up history, may show before any commit.

#include <algorithm>
#include <set>
#include <sstream>

#include "connect/DataSources/ProgrammingState.h"
#include "emulation/emulator/LoggerProtocol.h"
#include "tools/faults/FaultDrawer.h"

namespace kiv::tools::sim::faults {

namespace {

// How often a set-up's commit is lost: on every send to a logger whose clean road could not
// confirm its set-up (nothing it shows tells a commit), and once on one whose road could. Drawn
// from a stream of its own.
constexpr std::uint64_t kCommitsLostStream = 0x436F6D6D69744C6Full;
constexpr double kLostWhereNothingTells = 0.4;
constexpr double kLostOnceWhereShown = 0.03;
// The most starts the program sends to one logger in one set-up.
constexpr int kMostStartSends = 3;

}  // namespace

bool drawHost(FaultDrawer& d, DrawnFault& fault)
{
    LoggerFaults& f = d.faultsOf(fault.logger);
    const std::uint32_t written = d.cleanOf(fault.logger).hostBytes;
    if (written == 0 || !f.hostBytes.empty())
        return false;
    const std::size_t count = 1 + d.draws.weighted({60, 25, 15});
    std::ostringstream text;
    std::set<std::uint32_t> taken;
    for (std::size_t n = 0; n < count; ++n) {
        const bool late = d.draws.chance(0.5);
        const std::int64_t from = late ? std::max<std::int64_t>(1, std::int64_t{written} - 60) : 1;
        const auto at = static_cast<std::uint32_t>(d.draws.between(from, written));
        const std::uint8_t flip = d.draws.chance(0.3) ? std::uint8_t{0} : d.drawMask();
        if (!taken.insert(at).second)
            continue;
        f.hostBytes.push_back({at, flip, true});
        text << (n ? "; " : "") << "byte " << at << " of " << written << " written to it "
             << (flip ? "garbled (^" + hex(flip) + ")" : std::string("lost"));
    }
    if (taken.empty())
        return false;
    fault.from = *taken.begin();
    fault.text = text.str();
    return true;
}

// The commit of a logger's set-up lost on its way: on every send (mostly) where the clean road
// said the set-up could not be confirmed, since nothing the logger shows tells a commit, and
// once where it showed the commit.
void drawCommitsLost(FaultDrawer& d)
{
    SeededDraws draws(d.seed, kCommitsLostStream + kLaterRoadStreams * d.roadIndex);
    for (std::size_t logger = 0; logger < d.road.loggers.size(); ++logger) {
        const bool whereNothingTells = draws.chance(kLostWhereNothingTells);
        const bool whereShown = draws.chance(kLostOnceWhereShown);
        const int times = draws.chance(0.7) ? kMostStartSends : static_cast<int>(draws.between(1, kMostStartSends - 1));
        const LoggerOutcome& clean = d.cleanOf(logger);
        LoggerFaults& f = d.faultsOf(logger);
        if (d.holdsAnotherRecording(logger) || !clean.host || clean.host->programmingState != PROG_STATE_SUCCESS ||
            clean.commits.empty() || f.commitsLost > 0)
            continue;
        const bool nothingTells = clean.host->setUpUnconfirmed;
        if (nothingTells ? !whereNothingTells : !whereShown)
            continue;
        f.commitsLost = nothingTells ? times : 1;
        // Where this road's logger may stand otherwise than its clean twin did (its recording kept
        // by an earlier fault), it shows its commit after all: that commit is not lost.
        f.commitsLostWhereNothingShows = nothingTells;
        DrawnFault fault;
        fault.kind = FaultKind::Host;
        fault.logger = logger;
        fault.text = "the commit of its set-up lost on its way " +
            (f.commitsLost == 1 ? std::string("once") : std::to_string(f.commitsLost) + " times in a row") +
            (nothingTells ? " (its clean road could not confirm its set-up)" : "");
        fault.command = emulator::protocol::kCommitProgramming;
        fault.from = clean.commits.front();
        d.result.drawn.push_back(std::move(fault));
    }
}

}  // namespace kiv::tools::sim::faults
