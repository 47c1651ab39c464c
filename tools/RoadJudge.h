#pragma once
// Judges each logger of a faulty road against the same logger on its clean twin's road:
// - SAME: its files are the twin's (the header alike but for the dates, every byte after it
//   alike) and its state after the road is the twin's logger's;
// - SAFE: no false success: the road did not say it came through, and either the logger was
//   left as it was (its recording on it, nothing set up, no downloaded mark) or its recording
//   lies in the twin's very file; and no file of it is other than the twin's;
// - LOST: anything else.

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
