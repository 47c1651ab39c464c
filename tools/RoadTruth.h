#pragma once
// What a road is held to beyond its clean twin: the truth of each emulated logger. A fault that
// hits the twin as well (a mistake of the program rather than of the line) leaves the two roads
// alike, so that a twin alone never sees it; the loggers' memory and state see it.
//
// - Every file of a logger holds what the logger recorded, read back with the program's own
//   reader: every sample, every sector's record (counters, battery, temperature, magnetometer),
//   and the header's facts against the logger's set-up and its recording: start, stop, stop
//   reason, set-up number, and a download date on the road by the PC's clock.
// - What the program says it did is what the logger holds: a logger said to be set up holds the
//   parameters, start block and file code the program sent, and one set-up more, and was sent
//   a clock that reads the PC's time; a row of the set-up log that says so tells what the
//   logger holds; a row of the download log that says it was downloaded names a file that holds
//   its recording, with that file's size and the recording's start and sectors, and a logger
//   the program says it downloaded has such a row; a battery verdict is the battery's health; a
//   logger said to have come through has its file.
// - A logger set up again, or marked downloaded, has its recording in a file of its own.

#include <string>
#include <vector>

#include "tools/SimulatedRoad.h"

namespace kiv::tools::sim {

// What `file`, a file of `logger`'s, gets wrong against the recording the logger held; empty
// when it holds that recording. With `samples` false only its header is held to it.
std::string fileAgainstTruth(const SavedFile& file, const LoggerOutcome& logger, bool samples = true);

// What the road did to `logger`, or said of it, that is not so, one line each; `rightFiles` says
// which of its files hold its recording. None when all holds.
std::vector<std::string> loggerAgainstTruth(const LoggerOutcome& logger, const RoadOutcome& road,
                                            const std::vector<bool>& rightFiles);

// Rows of the set-up and download logs that say a logger the road has not was set up or
// downloaded.
std::vector<std::string> rowsOfNoLogger(const RoadOutcome& road);

// The samples a sector's groups count, as the program counts them for its record's block count
// (a run counts as many as its last byte says).
std::uint32_t samplesCountedIn(const emulator::RecordingMemory::Sector& sector, const emulator::SectorFormat& format);

// The battery test judges readings, not batteries: a mean above 160 (the sum of all readings but
// the last, over their count) with a spread above 5 (the largest less the second-smallest) is
// "not connected". Whether a connected battery's honest readings may meet both: such a battery is
// held to neither verdict, any other connected one to "connected".
bool readingsMayTellNotConnected(const LoggerDraw& logger);

// A logger that was set up again: it took the commit of a set-up, or its recording is gone.
// Nothing else it holds tells: it may count its set-ups as its block is written or never, add
// its history entry before the commit or none, and show a start as soon as it is written.
bool setUpAgain(const LoggerOutcome& logger);
// A logger whose set-up ended: it took the commit, and records anew.
bool setUpToTheEnd(const LoggerOutcome& logger);
// What a commit changes on the logger that the program reads back after it, one line each:
// none on a logger that counts no set-up at the commit, tells no recording offsets the commit
// would clear, and shows the start it is sent before any commit (it shows a start once written,
// or already held that very start).
std::vector<std::string> whatACommitShows(const LoggerOutcome& logger);
// A set-up the road said could not be confirmed, of a logger that took no commit and shows
// nothing a commit changes: nothing the program reads back tells it from one that took the
// commit. A residual, counted apart.
bool unconfirmedAndUntold(const LoggerOutcome& logger);
// Whether an earlier road filed the logger's recording whole, on whichever computer: a file of it
// lies there, dated by the road that downloaded it. Setting the logger up again loses nothing.
bool filedBefore(const LoggerOutcome& logger);
// Whether the logger's recording carries the downloaded mark as the road begins, and no note on
// the road's device-log folder names it: nothing the road's program holds tells how it was made,
// nor whether the copy filed where it was downloaded went anywhere since.
bool unvouchedHere(const LoggerOutcome& logger);
// Whether the logger's firmware keeps the downloaded mark: without it, nothing the logger tells
// shows that its recording was downloaded, and that a set-up may have begun since.
bool firmwareKnowsTheMark(const LoggerDraw& logger);
// A file of the logger's recording, its serial and sectors, described as the block the logger
// holds describes its next recording: a set-up that did not end wrote that block on another
// computer than the road's, whose notes say nothing of it, and the logger's firmware keeps no
// downloaded mark that would tell the road so. Nothing the logger tells sets it apart from a
// recording made with that block: a residual, counted apart.
bool readByTheBlockOfASetUpElsewhere(const SavedFile& file, const LoggerOutcome& logger);
// A bad-stopped logger that wrote no sector beyond the first tells the host its memory is
// empty: its road sets it up as such, and there is nothing to keep.
bool emptyByItsOwnWord(const LoggerOutcome& logger);

}  // namespace kiv::tools::sim
