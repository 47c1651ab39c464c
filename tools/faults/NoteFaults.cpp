// A note the program cannot store: the device-log folder's file of the recordings it knows, which
// says how each recording was made before its logger is set up, cannot be written (a folder stands
// where its new copy goes). Now and then beside it, the set-up of a logger with a recording fails
// once its block is written. They are there to prove that no set-up begins until its note is stored
// (tools/guards/note-stored.patch takes that rule out): a set-up that failed after its block write
// leaves a recording that the block it holds then describes as it was not made, and the next road
// reads it so unless the note says otherwise.

#include <algorithm>

#include "connect/DataSources/ProgrammingState.h"
#include "emulation/emulator/LoggerProtocol.h"
#include "tools/faults/FaultDrawer.h"

namespace kiv::tools::sim::faults {

namespace {

// How often a road's note cannot be stored, and how often beside it a set-up fails after its block
// write. Drawn from a stream of its own.
constexpr std::uint64_t kNoteStream = 0x4E6F74654E6F7465ull;
constexpr double kNoteUnwritable = 0.04;
constexpr double kSetUpFailsBeside = 0.5;

// Whether the logger's set-up on the clean road needed a note: it held a recording and was set up.
bool setUpNeededANote(const LoggerOutcome& clean)
{
    return clean.before.holdsRecording && !clean.draw.recording && clean.host &&
        clean.host->programmingState == PROG_STATE_SUCCESS && !clean.commits.empty();
}

}  // namespace

void drawNote(FaultDrawer& d)
{
    SeededDraws draws(d.seed, kNoteStream + kLaterRoadStreams * d.roadIndex);
    const bool unwritable = draws.chance(kNoteUnwritable);
    const bool setUpFails = draws.chance(kSetUpFailsBeside);
    const std::size_t failing = draws.below(d.road.loggers.size());
    const auto needs = [&d](std::size_t logger) {
        return !d.holdsAnotherRecording(logger) && setUpNeededANote(d.cleanOf(logger));
    };
    bool needed = false;
    for (std::size_t logger = 0; logger < d.road.loggers.size(); ++logger)
        needed = needed || needs(logger);
    if (!unwritable || !needed)
        return;
    d.result.faults.noteUnwritable = true;
    DrawnFault note;
    note.kind = FaultKind::Note;
    note.text = "the note of how a recording was made cannot be stored (a folder stands where the new copy of "
                "the file of known recordings goes)";
    d.result.drawn.push_back(std::move(note));
    LoggerFaults& f = d.faultsOf(failing);
    if (!setUpFails || !needs(failing) || f.startBlockEchoGarbled)
        return;
    f.startBlockEchoGarbled = true;
    DrawnFault echo;
    echo.kind = FaultKind::Logger;
    echo.logger = failing;
    echo.text = "its echo of the start block comes back garbled (its set-up fails once its block is written)";
    echo.command = emulator::protocol::kWriteStartBlock;
    d.result.drawn.push_back(std::move(echo));
}

}  // namespace kiv::tools::sim::faults
