#pragma once

#include <cstdint>
#include <optional>

#include "emulation/emulator/SignalScript.h"

namespace kiv::emulator {

// How a recording came about and ended; the samples follow the script.
struct RecordingSpec {
    SignalScript script;
    std::uint64_t seed = 1;
    std::uint32_t startOffsetSeconds = 60;  // from the last clock set to the first sample
    std::uint8_t startMode = 1;             // 0 triggered, 1 immediate, 2 programmed time
    std::uint8_t stopReason = 64;           // 0, 2, 3, 64, 128 (255 for a bad stop)
    bool badStop = false;                   // stopped without its stop information
    bool badStopLowByteZero = false;        // the stop-sector reply reads 255, 255, 0
    bool accelStuck = false;
    std::uint8_t watchdogCount = 0;
    // How long the logger was set to record; unset, exactly as long as the script runs. Set
    // longer, the recording stopped before its end (a battery gone flat, a logger plugged in).
    std::optional<std::uint32_t> programmedSeconds;
    // What the sector bytes the logger writes nothing into read as (those between the samples
    // and the counter that the model's sensor values leave free): erased, or whatever the
    // memory held before.
    std::uint8_t unwrittenSectorByte = 0xFF;
};

}  // namespace kiv::emulator
