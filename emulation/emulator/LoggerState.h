#pragma once
// What an emulated logger holds, visible to tests.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "emulation/emulator/ParameterBlock.h"
#include "emulation/emulator/RecordingMemory.h"
#include "emulation/emulator/SetupHistory.h"
#include "emulation/emulator/StoredRecording.h"

namespace kiv::emulator {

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
    // A battery that is not connected: the logger runs from its charger and its readings sweep
    // every value within +/- batteryJitter of battery, one after another in a scattered order.
    bool batteryDisconnected = false;
    // 8-bit codes of "l"; empty: lying still on its back, in the programmed range.
    std::optional<std::array<std::uint8_t, 3>> currentAcceleration;
    std::array<std::uint16_t, 3> magOffsets{512, 498, 530};
    std::optional<std::array<std::uint8_t, 5>> serialWriteBack;  // last "C" bytes
    bool lastSectorFlag = false;
};

}  // namespace kiv::emulator
