#pragma once
// What an emulated logger holds, visible to tests.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/emulator/ParameterBlock.h"
#include "platform/emulator/RecordingMemory.h"
#include "platform/emulator/SetupHistory.h"
#include "platform/emulator/SignalScript.h"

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
};

struct StoredRecording {
    std::shared_ptr<const RecordingMemory> memory;
    RecordingSpec spec;
    std::uint32_t timeBaseSeconds = 0;  // device clock when the recording was set up
};

struct LoggerState {
    bool sessionOpen = false;        // answered "a" since the last "d"
    bool activelyRecording = false;  // answers the handshake with "K"
    std::optional<StoredRecording> recording;  // empty: memory empty
    bool downloadedMark = false;
    // The programmed start: start condition, seconds until start (24 bits), length in
    // 64-sample blocks (24 bits), 0, then four 0xFF; as "p" sent it.
    std::array<std::uint8_t, 12> startBlock{};
    ParameterBlock::Bytes parameters{};
    std::uint16_t setupNumber = 0;
    std::optional<std::array<std::uint8_t, 8>> fileCode;
    SetupHistory setupHistory;
    // Device clock: the value "t" last wrote and the seconds counted since then.
    std::uint32_t clockSetValue = 0;
    std::uint32_t secondsSinceClockSet = 0;
    std::uint8_t battery = 190;       // raw, 46.3 units per volt
    std::uint8_t batteryJitter = 0;   // each reading lies within +/- this of battery
    std::array<std::uint8_t, 3> currentAcceleration{128, 128, 192};  // 8-bit codes
    std::array<std::uint16_t, 3> magOffsets{512, 498, 530};
    std::optional<std::array<std::uint8_t, 5>> serialWriteBack;  // last "C" bytes
    bool lastSectorFlag = false;
};

}  // namespace kiv::emulator
