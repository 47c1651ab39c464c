/*
 * Ties an emulated machine and a connection manager to the lifetime of one test, with the manager
 * built last and dropped first. The plug helpers put a port on the bus at once, while the others
 * only create a logger or describe its port and leave the plugging to the test.
 */
#pragma once
// The emulated machine, installed for one test, with a connection manager.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "connect/DataSources/ConnectionManager.h"
#include "emulation/EmulatedMachine.h"

namespace kiv::testing_support {

class EmulatedMachineFixture : public ::testing::Test {
protected:
    using PortId = ftdi::emu::PortId;

    ~EmulatedMachineFixture() override { manager.reset(); }

    emulator::LoggerEmulator& makeLogger(emulator::LoggerFamily family, std::uint16_t serialLow)
    {
        return machine.addLogger(family, serialLow);
    }

    ftdi::emu::PortSetup loggerPort(emulator::LoggerFamily family, std::uint16_t serialLow,
                                   std::uint32_t locationId = 0)
    {
        return emulation::EmulatedMachine::portOf(makeLogger(family, serialLow), locationId);
    }

    PortId plugLogger(emulator::LoggerFamily family, std::uint16_t serialLow, std::uint32_t locationId)
    {
        return machine.plugLogger(family, serialLow, locationId);
    }

    // No peer is set in the spec, so the port shows its texts and location with no logger attached
    // to it.
    PortId plugCable(const std::string& serial, const std::string& description, std::uint32_t locationId)
    {
        ftdi::emu::PortSetup spec;
        spec.locationId = locationId;
        spec.serialNumber = serial;
        spec.description = description;
        return bus.plug(spec);
    }

    int held(int slot) const { return manager->getNumDevicesOfType(slot); }

    // Must stay the first member: the references below bind to its parts during construction, and
    // the manager is created only once the machine is complete.
    emulation::EmulatedMachine machine;
    platform::VirtualClock& clock = machine.clock();
    std::vector<std::unique_ptr<emulator::LoggerEmulator>>& loggers = machine.loggers();
    ftdi::emu::EmulatedBus& bus = machine.bus();
    usb::EmulatedUsbTree& tree = machine.tree();
    std::unique_ptr<ConnectionManager> manager = std::make_unique<ConnectionManager>();
};

}  // namespace kiv::testing_support
