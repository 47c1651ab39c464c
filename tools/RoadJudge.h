#pragma once
// Judges each logger of a faulty road against the truth (RoadTruth: what the emulated logger
// recorded and holds, and what the program says of it) and against the same logger on its
// clean twin's road:
// - LOST: anything the truth does not bear out (a file that is not its recording, a set-up,
//   clock or battery verdict other than the program says, a logger set up again or said to
//   have come through with its recording in no file of its own), or anything below does not
//   hold;
// - SAME: its files are the twin's (the header alike but for the dates, every byte after it
//   alike) and its state after the road is the twin's logger's;
// - SAFE: no false success: the road did not say it came through, and either the logger was
//   left as it was (its recording on it, nothing set up, no downloaded mark) or its recording
//   lies whole in a file of its own, on this road or filed whole on an earlier one; and no file
//   of it is other than the twin's. A logger with no fault of its own is SAFE, not REFUSED, when
//   it was left as it was and the road said that its recording was downloaded before and nothing
//   here tells how it was made, where that is true (RoadTruth's unvouchedHere: it carries the
//   downloaded mark, and no note on the road's device-log folder names it).
// - REFUSED: none of the above is untrue, yet a logger on which no fault of the road fell (a
//   variant of its own alone, or faults only on other loggers) was not brought through: not
//   reported through (its recording filed and the logger set up), or, with its battery not
//   connected, not set up and said to be so; a logger recording as it was plugged in is
//   brought through when it is left as it was. Counted as LOST is.
// - RESIDUAL: none of the above is untrue, and the road said the logger's set-up could not be
//   confirmed where it took no commit and shows nothing a commit changes (RoadTruth's
//   unconfirmedAndUntold): nothing the program reads back tells it from a set-up made; or its
//   only untruth is its recording filed as the block it holds describes it, where a set-up that
//   did not end wrote that block on another computer and its firmware keeps no downloaded mark
//   (readByTheBlockOfASetUpElsewhere). Counted apart; on a logger that shows what a commit
//   changes, or that keeps the mark, such a road is LOST.
// A logger that only a swap brought onto the road has no twin: SAME when it came through, SAFE
// when it was left as it was or its recording lies in a file of its own. The clean twin is held
// to the truth too: a road whose twin does not hold to it, or does not come through, is LOST.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/SimulatedRoad.h"

namespace kiv::tools::sim {

enum class Verdict { Same, Safe, Residual, Refused, Lost };
const char* nameOf(Verdict verdict);

struct LoggerVerdict {
    Verdict verdict = Verdict::Same;
    std::string why;  // what differed; empty for SAME
};

struct RoadVerdict {
    Verdict verdict = Verdict::Same;  // the worst of the loggers' and the road's
    std::vector<LoggerVerdict> loggers;
    // What is wrong with the road as a whole: a file of no logger, a clean twin that is untrue.
    std::vector<std::string> road;
    // Loggers of the clean twin that it did not bring through (a clean road must): REFUSED.
    std::vector<std::string> refused;
};

RoadVerdict judge(const RoadOutcome& twin, const RoadOutcome& faulty);

// Whether the road brought the logger through: a logger recording as it was plugged in left as
// it was, one whose battery is not connected set up and said to be so, any other reported through.
bool broughtThrough(const LoggerOutcome& logger);

// Whether two ".datx" files hold the same: alike byte for byte but for the start, stop and
// download date-times of the header block.
bool sameButDates(const std::vector<std::uint8_t>& file, const std::vector<std::uint8_t>& twin);

// Text fit for a line of output: a byte that is not printable ASCII (a garbled file code in a
// file's name) as \xNN.
std::string printable(const std::string& text);

}  // namespace kiv::tools::sim
