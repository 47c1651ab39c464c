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
//   lies whole in a file of its own; and no file of it is other than the twin's.
// A logger that only a swap brought onto the road has no twin: SAME when it came through, SAFE
// when it was left as it was or its recording lies in a file of its own. The clean twin is held
// to the truth too: a road whose twin does not hold to it, or does not come through, is LOST.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/SimulatedRoad.h"

namespace kiv::tools::sim {

enum class Verdict { Same, Safe, Lost };
const char* nameOf(Verdict verdict);

struct LoggerVerdict {
    Verdict verdict = Verdict::Same;
    std::string why;  // what differed; empty for SAME
};

struct RoadVerdict {
    Verdict verdict = Verdict::Same;  // the worst of the loggers' and the road's
    std::vector<LoggerVerdict> loggers;
    // What is wrong with the road as a whole: a file of no logger, a clean twin that did not
    // come through (a clean road must).
    std::vector<std::string> road;
};

RoadVerdict judge(const RoadOutcome& twin, const RoadOutcome& faulty);

// Whether two ".datx" files hold the same: alike byte for byte but for the start, stop and
// download date-times of the header block.
bool sameButDates(const std::vector<std::uint8_t>& file, const std::vector<std::uint8_t>& twin);

// Text fit for a line of output: a byte that is not printable ASCII (a garbled file code in a
// file's name) as \xNN.
std::string printable(const std::string& text);

}  // namespace kiv::tools::sim
