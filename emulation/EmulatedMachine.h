#pragma once
// A whole emulated machine for the device layer to find: a clock, the emulated USB serial bus,
// the emulated hub tree and the loggers behind the ports, installed behind the driver, hub and
// clock seams for the machine's lifetime. The one set-up of the tests, the benchmarks and the
// device-road tool.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "emulation/clock/VirtualClock.h"
#include "emulation/emulator/LoggerEmulator.h"
#include "emulation/ftdi/EmulatedBus.h"
#include "emulation/usb/EmulatedUsbTree.h"

namespace kiv::emulation {

class EmulatedMachine {
public:
    // Virtual time with the given idle grace (see VirtualClock); nullopt keeps the real clock.
    explicit EmulatedMachine(
        std::optional<std::chrono::milliseconds> virtualIdleGrace = platform::VirtualClock::kDefaultIdleGrace);
    // Uninstalls everything. Whatever uses the machine (a connection manager, a job) must have
    // gone first, and every port not plugged by the machine must have been unplugged.
    ~EmulatedMachine();
    EmulatedMachine(const EmulatedMachine&) = delete;
    EmulatedMachine& operator=(const EmulatedMachine&) = delete;

    // Only with virtual time.
    platform::VirtualClock& clock() { return *clock_; }
    ftdi::emu::EmulatedBus& bus() { return bus_; }
    usb::EmulatedUsbTree& tree() { return tree_; }
    std::vector<std::unique_ptr<emulator::LoggerEmulator>>& loggers() { return loggers_; }

    // A new logger, not yet plugged in.
    emulator::LoggerEmulator& addLogger(emulator::LoggerFamily family, std::uint16_t serialLow);
    // The port a logger shows on the bus: its EEPROM texts, and the logger answering on it.
    static ftdi::emu::PortSetup portOf(emulator::LoggerEmulator& logger, std::uint32_t locationId = 0);
    // A new logger on a new port straight on the bus.
    ftdi::emu::PortId plugLogger(emulator::LoggerFamily family, std::uint16_t serialLow, std::uint32_t locationId);

private:
    std::optional<platform::VirtualClock> clock_;
    // Declared before the bus: a logger must outlive the port it is plugged into.
    std::vector<std::unique_ptr<emulator::LoggerEmulator>> loggers_;
    ftdi::emu::EmulatedBus bus_;
    usb::EmulatedUsbTree tree_{bus_};
};

}  // namespace kiv::emulation
