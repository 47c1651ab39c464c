#pragma once
// Emulated loggers on the emulated bus in virtual time, with a connection manager that found
// them through its own stage 0.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Log.h"
#include "connect/DataSources/ConnectionManager.h"
#include "platform/clock/VirtualClock.h"
#include "platform/emulator/LoggerEmulator.h"
#include "platform/ftdi/EmulatedBus.h"
#include "platform/ftdi/FtdiBackend.h"
#include "tests/platform/ftdi/ScriptedPeer.h"

namespace kiv::testing_support {

using namespace std::chrono_literals;
using emulator::LoggerEmulator;
using emulator::LoggerFamily;
using ftdi::emu::DriverCall;
using ftdi::emu::EmulatedBus;
using ftdi::emu::PortId;
using ftdi::emu::test::ScriptedPeer;

class LinkFixture : public ::testing::Test {
protected:
    LinkFixture()
    {
        platform::setClock(&clock);
        ftdi::setBackend(&bus);
    }
    ~LinkFixture() override
    {
        manager.reset();
        ftdi::setBackend(nullptr);
        platform::setClock(nullptr);
    }

    // A logger of `family` on a new port; serial numbers follow the plugging order.
    LoggerEmulator& plugLogger(LoggerFamily family = LoggerFamily::MK4)
    {
        const auto serialLow = static_cast<std::uint16_t>(0x1230 + loggers.size() + scripted.size());
        loggers.push_back(LoggerEmulator::create(family, serialLow, 1));
        LoggerEmulator& logger = *loggers.back();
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

    platform::VirtualClock clock;
    // Peers before the bus: a peer must outlive the port it is plugged into.
    std::vector<std::unique_ptr<LoggerEmulator>> loggers;
    std::vector<std::unique_ptr<ScriptedPeer>> scripted;
    EmulatedBus bus;
    std::vector<PortId> ports;
    std::unique_ptr<ConnectionManager> manager = std::make_unique<ConnectionManager>();
    log::ScopedObserver log;
};

}  // namespace kiv::testing_support
