#pragma once
// The emulated machine with helpers for the serial link: loggers or scripted devices plugged
// in order, found by the manager's own stage 0, and a log observer.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Log.h"
#include "connect/DataSources/ConnectionManager.h"
#include "emulation/emulator/LoggerEmulator.h"
#include "tests/connect/DataSources/Connection/EmulatedMachineFixture.h"
#include "tests/emulation/ftdi/ScriptedPeer.h"

namespace kiv::testing_support {

using namespace std::chrono_literals;
using emulator::LoggerEmulator;
using emulator::LoggerFamily;
using ftdi::emu::DriverCall;
using ftdi::emu::EmulatedBus;
using ftdi::emu::PortId;
using ftdi::emu::test::ScriptedPeer;

class LinkFixture : public EmulatedMachineFixture {
protected:
    ~LinkFixture() override
    {
        // The scripted peers go before the bus does: nothing may stay plugged into it.
        manager.reset();
        while (bus.portCount() > 0)
            bus.unplug(*bus.portAt(0));
    }

    // Closes and unplugs every port, for a case that starts again on an empty bus. The
    // loggers and the log are left to the caller.
    void unplugAll()
    {
        manager->disconnectAll();
        while (bus.portCount() > 0)
            bus.unplug(*bus.portAt(0));
        ports.clear();
    }

    // A logger of `family` on a new port; serial numbers follow the plugging order.
    LoggerEmulator& plugLogger(LoggerFamily family = LoggerFamily::MK4)
    {
        const auto serialLow = static_cast<std::uint16_t>(0x1230 + loggers.size() + scripted.size());
        LoggerEmulator& logger = makeLogger(family, serialLow);
        ports.push_back(plugPeer(logger.eepromSerial(), logger.eepromDescription(), &logger));
        return logger;
    }

    void plugLoggers(int count, LoggerFamily family = LoggerFamily::MK4)
    {
        for (int i = 0; i < count; ++i)
            plugLogger(family);
    }

    // A port whose device answers from a script (an MK4 port by its EEPROM texts; an
    // older-format serial text leaves the serial unknown until "n" reads it).
    ScriptedPeer& plugScripted(const std::string& eepromSerial = "MK4uC000")
    {
        scripted.push_back(std::make_unique<ScriptedPeer>());
        ports.push_back(plugPeer(eepromSerial, "KIV16_motiKIV", scripted.back().get()));
        return *scripted.back();
    }

    PortId plugPeer(const std::string& serial, const std::string& description, ftdi::emu::SerialPeer* peer)
    {
        ftdi::emu::PortSetup setup;
        setup.locationId = 0x100 + static_cast<std::uint32_t>(ports.size() + 1);
        setup.serialNumber = serial;
        setup.description = description;
        setup.peer = peer;
        return bus.plug(setup);
    }

    void enumerate() { manager->connectAllStage0_Attached(); }

    std::vector<AttachedDevice*> devices()
    {
        std::vector<AttachedDevice*> all;
        manager->forEachDevice([&](AttachedDevice& device) { all.push_back(&device); });
        return all;
    }

    // The held device on the port at `index` (in plugging order while nothing is unplugged).
    AttachedDevice& deviceAt(int index)
    {
        AttachedDevice* found = nullptr;
        manager->forEachDevice([&](AttachedDevice& device) {
            if (device.ftdiIndex == index)
                found = &device;
        });
        EXPECT_NE(found, nullptr) << "no device at index " << index;
        return *found;
    }

    // Enumerates, opens the ports and, when asked, makes the handshake.
    void connectUpTo(int stage)
    {
        enumerate();
        if (stage >= 1)
            manager->connectAllStage1_FTDI();
        if (stage >= 2)
            manager->connectAllStage2_KIV();
        if (stage >= 3)
            manager->connectAllStage3_KIVDeviceInfo();
    }

    double secondsSince(platform::Clock::time_point start)
    {
        return std::chrono::duration<double>(clock.now() - start).count();
    }

    int countLines(const std::string& text)
    {
        int n = 0;
        for (const std::string& line : log.texts())
            n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    }

    std::vector<std::unique_ptr<ScriptedPeer>> scripted;
    std::vector<PortId> ports;
    log::ScopedObserver log;
};

}  // namespace kiv::testing_support
