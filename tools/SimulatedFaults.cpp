/*
 * Names the kinds of fault a simulated road can suffer, has them drawn from a seed, judges
 * afterwards whether a drawn fault had any effect, and holds the help text that describes them.
 * The order of use is fixed: the clean twin runs first, since its outcome feeds the draw; then the
 * faulty road runs, and its outcome is held against the draw. Faults come in two sorts, those of
 * one logger and those of the whole road, and the judging splits on that before it looks at a
 * single logger. No state is kept between calls. The help text is written by hand beside the code,
 * so a new kind needs a name, a judgement and a help entry.
 */
#include "tools/SimulatedFaults.h"

#include <algorithm>
#include <numeric>
#include <set>

#include "connect/DataSources/DeviceDownloadState.h"
#include "connect/DataSources/ProgrammingState.h"
#include "tools/faults/FaultDrawer.h"

namespace kiv::tools::sim {

// The words returned here are the same ones that head the entries in faultHelp, so renaming one
// means changing both. They are string literals, which the caller may keep without copying or
// freeing.
const char* nameOf(FaultKind kind)
{
    // The switch has no default on purpose of safety in upkeep: a compiler that warns about
    // unhandled enumerators can then point here when a kind is added.
    switch (kind) {
    case FaultKind::Garble: return "garble";
    case FaultKind::Late: return "late";
    case FaultKind::Cut: return "cut";
    case FaultKind::Stray: return "stray";
    case FaultKind::Slip: return "slip";
    case FaultKind::Unplug: return "unplug";
    case FaultKind::Battery: return "battery";
    case FaultKind::Logger: return "logger";
    case FaultKind::Reads: return "reads";
    case FaultKind::Swap: return "swap";
    case FaultKind::Host: return "host";
    case FaultKind::Stale: return "stale";
    case FaultKind::Cancel: return "cancel";
    case FaultKind::Cloud: return "cloud";
    case FaultKind::Many: return "many";
    case FaultKind::Note: return "note";
    case FaultKind::Elsewhere: return "elsewhere";
    case FaultKind::Shared: return "shared";
    }
    // Reached only by a value that is none of the enumerators, such as one cast from an integer;
    // without it the function would run off its end, which is undefined.
    return "?";
}

// Tells the kinds that are judged over all the loggers from those tied to fault.logger.
// cameIntoPlay leans on this to keep its recursion one level deep, so a new kind of the whole road
// has to be listed here and given its own branch there, ahead of the lookup by logger index.
bool ofTheWholeRoad(const DrawnFault& fault)
{
    return fault.kind == FaultKind::Many || fault.kind == FaultKind::Note || fault.kind == FaultKind::Elsewhere ||
        fault.kind == FaultKind::Shared;
}

// The draw takes the twin's outcome as well as the road's own draw, so the twin must have been run
// to its end before this is called.
FaultDraw drawFaults(std::uint64_t seed, const RoadDraw& road, const RoadOutcome& twin, std::size_t roadIndex,
                     const std::vector<bool>& holdsAnother)
{
    // The drawer is a temporary that lives just for this call; the result is returned by value,
    // and nothing of the drawer is left for the next road.
    return faults::FaultDrawer(seed, road, twin, roadIndex, holdsAnother).draw();
}

// Compares what was planned in `draw` with what the faulty road left over or counted. The fault,
// the draw and the outcome must belong to the same road, with the loggers in the same order, since
// one index is used in both lists. A fault that did not come into play says nothing about how the
// program bears it.
bool cameIntoPlay(const DrawnFault& fault, const FaultDraw& draw, const RoadOutcome& faulty)
{
    // The four kinds of the whole road return before the lookup of a single logger further down,
    // so their logger index is never used.
    if (fault.kind == FaultKind::Many) {
        // A set, because several faults may sit on one logger and must count once: faults in play
        // on loggers 0, 0, 1 and 2 give three loggers, not four.
        std::set<std::size_t> loggers;
        // Whole-road kinds are skipped before the recursive call. Without that test, and in that
        // order, a Many fault found in the list would call itself without end.
        for (const DrawnFault& other : draw.drawn)
            if (!ofTheWholeRoad(other) && cameIntoPlay(other, draw, faulty))
                loggers.insert(other.logger);
        // Four is the lower bound of the "four to eight" loggers that faultHelp promises, so a
        // dock where faults were planned on six but took hold on three does not count as Many.
        return loggers.size() >= 4;
    }
    // Some logger's recording was read, and its set-up needed the note.
    if (fault.kind == FaultKind::Note)
        return std::any_of(faulty.loggers.begin(), faulty.loggers.end(), [](const LoggerOutcome& l) {
            // The test of host comes before it is read, so a logger that has none simply does not
            // count. One logger that meets all three conditions is enough, and a road with no
            // loggers gives false.
            return l.before.holdsRecording && l.host && l.host->downloadState == DL_STATE_SUCCESSFUL;
        });
    // A logger on the road held a recording.
    if (fault.kind == FaultKind::Elsewhere)
        return std::any_of(faulty.loggers.begin(), faulty.loggers.end(),
                           [](const LoggerOutcome& l) { return l.before.holdsRecording; });
    // Some logger's set-up began, with its note stored beside the other program's.
    if (fault.kind == FaultKind::Shared)
        return std::any_of(faulty.loggers.begin(), faulty.loggers.end(), [](const LoggerOutcome& l) {
            // Any state but the untouched one counts, so this asks whether a set-up began and not
            // whether it succeeded.
            return l.before.holdsRecording && l.host && l.host->programmingState != PROG_STATE_NOT_PROGRAMMED;
        });
    // From here on the fault belongs to one logger. The checked lookup throws on an index outside
    // the road's loggers instead of reading past the list.
    const LoggerOutcome& logger = faulty.loggers.at(fault.logger);
    // What remains of the planned faults once the road is over: a fault that struck has been taken
    // out or counted down, so several cases below look for something missing.
    const emulator::LoggerFaults& left = logger.faultsLeft;
    switch (fault.kind) {
    case FaultKind::Stray: return !left.strayStreamByte;
    // One slip used up is enough: with two planned and one left, 1 < 2 holds and the fault counts,
    // though the second never struck.
    case FaultKind::Slip: return left.streamSlips.size() < draw.faults.loggers.at(fault.logger).streamSlips.size();
    // The comparison is strict because `from` counts the reads that go before the fault: with
    // `from` at 1, a logger streamed once is not touched, and the second stream brings it into
    // play.
    case FaultKind::Reads: return logger.streams > fault.from;
    // This flag and the two below belong to the road's outcome, not to a logger's, so they tell
    // that the event happened and not to which logger.
    case FaultKind::Unplug: return faulty.unplugged;
    case FaultKind::Swap: return faulty.swapped;
    case FaultKind::Cancel: return faulty.cancelled;
    // A lost commit comes into play as the logger is sent a commit it does not take.
    case FaultKind::Host:
        // A byte aimed at the parameter block is judged first, by whether it is still waiting, and
        // the count of bytes sent plays no part.
        if (fault.inTheBlock)
            return !left.blockByte;
        // With a command set, the fault is a lost commit, and one loss is enough: three planned
        // and two left counts. With none set, it is a place in the bytes written to the logger,
        // reached once hostBytes comes up to `from`.
        return fault.command ? left.commitsLost < draw.faults.loggers.at(fault.logger).commitsLost
                             : logger.hostBytes >= fault.from;
    // Either sign will do, since a file changed on the disk is noted apart from the uploads.
    case FaultKind::Cloud: return logger.uploads > 0 || !logger.changedFiles.empty();
    // Garble, Late, Cut, Battery, Logger and Stale leave the switch here and are judged by the
    // requests the logger got.
    default: break;
    }
    // The command must have been asked for more often than before the fault was due: with
    // requestsBefore at 3, the fourth request brings it into play. Without a command, any request
    // at all will do, and a logger planned as silent counts even with none.
    if (fault.command)
        return logger.requests[*fault.command] > fault.requestsBefore;
    // A fault of every reply, or of the logger's whole line.
    return std::accumulate(logger.requests.begin(), logger.requests.end(), std::uint64_t{0}) > 0 ||
        draw.faults.loggers.at(fault.logger).silent;
}

// Gives the whole help text, the kinds first and the residuals last, so a caller that prints this
// need not call residuals as well.
std::string faultHelp()
{
    // The adjacent literals are joined into one before the + is applied, and the + works because
    // residuals returns a std::string; two bare literals could not be added. The numbers in the
    // text, such as the sizes of docks and the counts of loggers, are typed in and do not follow
    // the drawer when it changes.
    return "Faults, one to three a road, each on one of its loggers (in a dock of four or more, now and\n"
           "then one on each of four to eight of them), and now and then beside them a stop-sector reply\n"
           "garbled alike twice in a row, a commit lost, a note that cannot be stored, the road on another\n"
           "computer, another program on its device-log folder:\n"
           "  garble   a byte of a reply the road asks for (the record a recording logger answers the\n"
           "           handshake with among them), reply by reply: one garble, two different ones,\n"
           "           the same one again with a whole or another reply between (X W X, X W Y X, X Y X,\n"
           "           X W X Y X), two garbles of one command one after the other, the set-up's read of\n"
           "           the parameter block garbled into the block it wants; a bad-stopped logger's\n"
           "           stop-sector replies garbled alike twice in a row, to a stop short of its recording\n"
           "           or to none (with and without an older recording past its stop)\n"
           "  late     the last byte of some replies, or of every reply, or every reply, late by up to a minute;\n"
           "           a tail given up on that comes in a later command's reply, itself a little late\n"
           "  cut      a reply cut short, a logger silent from some command on, or silent from the start\n"
           "  stray    a stray byte in the sector stream\n"
           "  slip     a byte lost and another gained in the stream (a byte late or early throughout, or\n"
           "           between two places)\n"
           "  reads    the second and third reads of a recording: other slips on two or all three, a whole\n"
           "           read between two that slip, a whole first read then slips (its stop sector told a\n"
           "           few short), a second read with a stray byte or one that stops, a second read a byte\n"
           "           late over a few sectors near the head after a first that slips further on, two\n"
           "           reads that lose a byte in the last sectors (one of them a sector's first) and gain\n"
           "           the same one at the end, a second or third read that slips among the samples of one\n"
           "           sector (back in step before its counter) after reads that slip\n"
           "  unplug   a logger pulled out at some driver call of the road; in a dock of six or more, now and\n"
           "           then during the battery test, beside a logger slow to answer it (within the command's\n"
           "           time limit) whose battery the connection could not read, which has no fault of its own\n"
           "  swap     a logger pulled out while stage 0 reads the ports and another, or the same one, plugged\n"
           "           in at the same driver call (the count of ports unchanged) or a few later, into the port\n"
           "           it left or another (alone and in a dock)\n"
           "  battery  readings that wander within the battery's tolerance; one reading garbled high, so that\n"
           "           the logger is tested again, and garbles in that test; readings of a battery that is\n"
           "           not connected garbled far below the others\n"
           "  logger   the logger's own: its parameter block does not take a write, its start-block echo\n"
           "           comes back garbled, it tells a wrong stop sector, its stream stops for good, the\n"
           "           downloaded mark sent to it lost on every send (the next road on another computer)\n"
           "  host     bytes the program writes to a logger lost or garbled on their way; the commit of a\n"
           "           set-up lost on every send (or once or twice) to a logger whose clean road could not\n"
           "           confirm its set-up, since nothing it shows tells a commit, and lost once on one that\n"
           "           shows it\n"
           "  stale    bytes that come long after a request, between one job and the next; the last byte\n"
           "           of every reply late, and a byte like the last of one reply (now and then with one or\n"
           "           two more) just behind that reply's head, or while it waits for its own last byte\n"
           "  cancel   the user cancels the road at some driver call\n"
           "  cloud    the upload of a logger's files: the cloud does not answer (the road waits its time\n"
           "           limit), answers with an error or with a success of no bytes, or a byte of the file\n"
           "           changes on the disk between its download and its upload\n"
           "  many     faults on four to eight loggers of one dock, or the last bytes of a run of\n"
           "           battery replies later than the battery test waits for them, alike on every\n"
           "           logger of a dock; in a dock of seven or eight, often a hub that holds up the\n"
           "           battery replies of every logger so, most of them slow to answer as well\n"
           "  note     the note of how a recording was made cannot be stored (a folder stands where the new\n"
           "           copy of the file of known recordings goes), now and then beside a set-up that fails\n"
           "           once its block is written\n"
           "  elsewhere  a later road on another computer, with a device-log and a download folder of its\n"
           "           own and nothing noted, often after a road whose set-up failed once its block was\n"
           "           written\n"
           "  shared   another program on the road's device-log folder stores notes of its own loggers'\n"
           "           recordings between this program's reads and writes, often beside a set-up that fails\n"
           "           once its block is written\n"
           "Batteries are drawn in good order, low, or not connected (readings that sweep a wide band).\n" +
        residuals();
}

// Kept apart from faultHelp so that the limits of the check can be shown alone.
std::string residuals()
{
    // Two lists with different meanings: the first names faults that are not drawn, the second
    // outcomes that do occur but are tallied as RESIDUAL instead of LOST. The second describes the
    // same cases as unconfirmedAndUntold and readByTheBlockOfASetUpElsewhere in RoadTruth.h, so a
    // change to either rule belongs here too. The firmware numbers are plain text as well and have
    // to be kept in step with firmwareKnowsTheMark by hand.
    return "Left out, since no rule without a checksum can see them (each could be an honest logger's):\n"
           "  - the same garble of one reply twice in a row: two replies alike are how a value is known\n"
           "    (but for a bad-stopped logger's stop told short or as none: the memory written past it\n"
           "    gives it away, and the logger is asked again);\n"
           "  - two last bytes of one command's replies later than its time limit, the second later than\n"
           "    the guard behind a reply in doubt: the first, given up on, comes and shifts the replies\n"
           "    behind it, and until the second comes they read as whole ones after a byte lost, which is\n"
           "    how a torn reply is left behind without waiting out the longest delay;\n"
           "  - one garbled sample byte in a stream whose sector counters hold together: a recording that\n"
           "    holds together is read once, and nothing but a checksum covers its samples;\n"
           "  - a slip that changes no sector counter (back in step before the next one, or shifting\n"
           "    bytes that read the same) on a first read: only sample bytes move, and the stream holds\n"
           "    together;\n"
           "  - the same slip on two reads: two reads that agree are how a recording is known;\n"
           "  - a stop sector told short where every account the logger gives bears it out: a bad-stopped\n"
           "    logger's flash count comes from the sector it names, and elsewhere the sectors left out\n"
           "    make the LED flash no more than an honest flash count runs ahead; the memory after the\n"
           "    stop sector says nothing, since an older recording may lie there;\n"
           "  - a stop sector told long into an older recording that lies past the stop, where that\n"
           "    recording's counters do not go on from the recording's own as its samples would: the\n"
           "    stream then reads as one that slipped the same way on both reads;\n"

           "  - a byte the program writes that the logger takes as a command, garbled into a command\n"
           "    that writes to the logger (file code, start block, clock, serial digits, tagged\n"
           "    command): the logger takes the bytes written next as what it is to hold, a recording's\n"
           "    file code or a set-up among them. A byte it takes as what it is to hold is garbled\n"
           "    like any other.\n"
           "Counted apart, as RESIDUAL, since nothing the program reads back tells it from a set-up made:\n"
           "  - a set-up the road says could not be confirmed, of a logger that took no commit and shows\n"
           "    nothing a commit changes: it counts no set-up at the commit, tells no recording offsets the\n"
           "    commit would clear, and shows the start it is sent before any commit (it shows a start as\n"
           "    soon as it is written, or already held that very start); its set-up history says nothing,\n"
           "    since a logger may add its entry before the commit. Where the logger shows what a commit\n"
           "    changes, such a road is LOST.\n"
           "  - a recording filed as the block its logger holds describes it, where a set-up that did not\n"
           "    end wrote that block on another computer than the road's, of a logger whose firmware keeps\n"
           "    no downloaded mark (Micro before 430, MK4 before 611, MK4Plus before 930): nothing it tells\n"
           "    shows that the recording was downloaded and a set-up begun since. Where the logger keeps\n"
           "    the mark, or the road runs where the set-up began, such a road is LOST.\n";
}

}  // namespace kiv::tools::sim
