#pragma once
// A machine for the device layer to find: a virtual clock, the emulated USB serial bus with
// logger emulators behind its ports, and the emulated hub tree, installed for one test.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "connect/DataSources/ConnectionManager.h"
#include "platform/clock/VirtualClock.h"
#include "platform/emulator/LoggerEmulator.h"
#include "platform/ftdi/EmulatedBus.h"
#include "platform/ftdi/FtdiBackend.h"
#include "platform/usb/EmulatedUsbTree.h"

namespace kiv::testing_support {

class EmulatedMachineFixture : public ::testing::Test {
protected:
    using PortId = ftdi::emu::PortId;

    EmulatedMachineFixture()
    {
        platform::setClock(&clock);
        ftdi::setBackend(&bus);
        usb::setHubAccess(&tree);
    }
    ~EmulatedMachineFixture() override
    {
        manager.reset();
        usb::setHubAccess(nullptr);
        ftdi::setBackend(nullptr);
        platform::setClock(nullptr);
    }

    emulator::LoggerEmulator& makeLogger(emulator::LoggerFamily family, std::uint16_t serialLow)
    {
        loggers.push_back(emulator::LoggerEmulator::create(family, serialLow));
        return *loggers.back();
    }

    ftdi::emu::PortSetup loggerPort(emulator::LoggerFamily family, std::uint16_t serialLow,
                                   std::uint32_t locationId = 0)
    {
        emulator::LoggerEmulator& logger = makeLogger(family, serialLow);
        ftdi::emu::PortSetup spec;
        spec.locationId = locationId;
        spec.description = logger.eepromDescription();
        spec.serialNumber = logger.eepromSerial();
        spec.peer = &logger;
        return spec;
    }

    PortId plugLogger(emulator::LoggerFamily family, std::uint16_t serialLow, std::uint32_t locationId)
    {
        return bus.plug(loggerPort(family, serialLow, locationId));
    }

    PortId plugCable(const std::string& serial, const std::string& description, std::uint32_t locationId)
    {
        ftdi::emu::PortSetup spec;
        spec.locationId = locationId;
        spec.serialNumber = serial;
        spec.description = description;
        return bus.plug(spec);
    }

    int held(int slot) const { return manager->getNumDevicesOfType(slot); }

    platform::VirtualClock clock;
    // Declared before the bus: a logger must outlive the port it is plugged into.
    std::vector<std::unique_ptr<emulator::LoggerEmulator>> loggers;
    ftdi::emu::EmulatedBus bus;
    usb::EmulatedUsbTree tree{bus};
    std::unique_ptr<ConnectionManager> manager = std::make_unique<ConnectionManager>();
};

}  // namespace kiv::testing_support
