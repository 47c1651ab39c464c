#pragma once
// Outcome of programming one device's next recording. The RecordingSetupLog shows these
// values as texts, so they are fixed.

namespace kiv {

enum ProgrammingState : int {
    PROG_STATE_NOT_PROGRAMMED = 0,
    PROG_STATE_IN_PROGRESS = 1,
    PROG_STATE_SUCCESS = 2,
    PROG_STATE_FAILED = 3,
    // Never set: a low battery is logged and programming goes on.
    PROG_STATE_FAILED_BATTERY_CHECK = 4,
    PROG_STATE_FAILED_NOT_CONNECTED = 5,
};

}  // namespace kiv
