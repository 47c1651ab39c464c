#pragma once
// Emulated loggers on the emulated bus, driven through KivUsbManager the way the user
// interface drives it: start a job, then a non-blocking check every 200 ms of (virtual)
// time until the job has ended.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "connect/DataSources/KivUsbManager.h"
#include "platform/clock/VirtualClock.h"
#include "platform/emulator/LoggerEmulator.h"
#include "platform/emulator/RecordingSpec.h"
#include "platform/ftdi/EmulatedBus.h"
#include "platform/ftdi/FtdiBackend.h"
#include "platform/usb/EmulatedUsbTree.h"
#include "tests/support/TempFolder.h"

namespace kiv::testing_support {

class DeviceRoadFixture : public ::testing::Test {
protected:
    using Start = void (KivUsbManager::*)();
    using Check = bool (KivUsbManager::*)();
    static constexpr std::chrono::milliseconds kPollPeriod{200};
    // Real time a finished job thread may stay silent before the clock moves on without it.
    static constexpr std::chrono::milliseconds kIdleGrace{100};

    DeviceRoadFixture()
    {
        platform::setClock(&clock);
        ftdi::setBackend(&bus);
        usb::setHubAccess(&tree);
        usbManager = std::make_unique<KivUsbManager>();
        usbManager->setDownloadFolder(out.str());
        usbManager->setDeviceLogFolder(out.str());
    }
    ~DeviceRoadFixture() override
    {
        usbManager.reset();
        usb::setHubAccess(nullptr);
        ftdi::setBackend(nullptr);
        platform::setClock(nullptr);
    }

    // A logger holding a short recording of movement and rest.
    emulator::LoggerEmulator& makeLogger(emulator::LoggerFamily family, std::uint16_t serialLow)
    {
        loggers.push_back(emulator::LoggerEmulator::create(family, serialLow));
        emulator::LoggerEmulator& logger = *loggers.back();
        emulator::RecordingSpec spec;
        spec.seed = serialLow;
        spec.script.move(60, emulator::Posture::Standing)
            .still(120, emulator::Posture::LyingBack)
            .move(30, emulator::Posture::Sitting);
        logger.loadRecording(spec);
        return logger;
    }

    ftdi::emu::PortSetup portOf(emulator::LoggerEmulator& logger, std::uint32_t locationId = 0)
    {
        ftdi::emu::PortSetup setup;
        setup.locationId = locationId;
        setup.description = logger.eepromDescription();
        setup.serialNumber = logger.eepromSerial();
        setup.peer = &logger;
        return setup;
    }

    ftdi::emu::PortId plugLogger(emulator::LoggerFamily family, std::uint16_t serialLow)
    {
        return bus.plug(portOf(makeLogger(family, serialLow), 0x10 + static_cast<std::uint32_t>(loggers.size())));
    }

    // Three loggers, one of each family, in the slots of one motiDOCK.
    void plugDockOfThree()
    {
        const auto root = tree.addRootHub(1, 4);
        const auto dock = tree.addDock(root, 2, "DOCK-1", 4);
        tree.plugSerialPort(dock, 1, portOf(makeLogger(emulator::LoggerFamily::Micro, 101)));
        tree.plugSerialPort(dock, 2, portOf(makeLogger(emulator::LoggerFamily::MK4, 102)));
        tree.plugSerialPort(dock, 3, portOf(makeLogger(emulator::LoggerFamily::MK4Plus, 103)));
    }

    // Polls `check` every 200 ms until it returns true; `observe` runs on every poll, before
    // the check. False when the job did not end within `limit`.
    bool runJob(Start start, Check check, const std::function<void()>& observe = {},
                std::chrono::seconds limit = std::chrono::minutes(10))
    {
        (usbManager.get()->*start)();
        const auto deadline = clock.now() + limit;
        while (clock.now() < deadline) {
            if (observe)
                observe();
            if ((usbManager.get()->*check)())
                return true;
            clock.sleepFor(kPollPeriod);
        }
        return false;
    }

    // Stages 0 to 8, each started and polled to its end.
    void connect()
    {
        const std::vector<std::pair<Start, Check>> stages = {
            {&KivUsbManager::startThread_ConnectAllStage0_Attached, &KivUsbManager::checkThreadComplete_ConnectAllStage0_Attached},
            {&KivUsbManager::startThread_ConnectAllStage1_FTDI, &KivUsbManager::checkThreadComplete_ConnectAllStage1_FTDI},
            {&KivUsbManager::startThread_ConnectAllStage2_KIV, &KivUsbManager::checkThreadComplete_ConnectAllStage2_KIV},
            {&KivUsbManager::startThread_ConnectAllStage3_KIVDeviceInfo,
             &KivUsbManager::checkThreadComplete_ConnectAllStage3_KIVDeviceInfo},
            {&KivUsbManager::startThread_ConnectAllStage4_RecordingInfo,
             &KivUsbManager::checkThreadComplete_ConnectAllStage4_RecordingInfo},
            {&KivUsbManager::startThread_ConnectAllStage5_FTDI, &KivUsbManager::checkThreadComplete_ConnectAllStage5_FTDI},
            {&KivUsbManager::startThread_ConnectAllStage6_KIV, &KivUsbManager::checkThreadComplete_ConnectAllStage6_KIV},
            {&KivUsbManager::startThread_ConnectAllStage7_KIVDeviceInfo,
             &KivUsbManager::checkThreadComplete_ConnectAllStage7_KIVDeviceInfo},
            {&KivUsbManager::startThread_ConnectAllStage8_RecordingInfo,
             &KivUsbManager::checkThreadComplete_ConnectAllStage8_RecordingInfo},
        };
        int stage = 0;
        for (const auto& [start, check] : stages) {
            ASSERT_TRUE(runJob(start, check)) << "stage " << stage;
            ++stage;
        }
    }

    // Every device of the visited lists, in visiting order.
    std::vector<AttachedDevice*> devices()
    {
        std::vector<AttachedDevice*> all;
        usbManager->getConnectionManager().forEachDevice([&all](AttachedDevice& d) { all.push_back(&d); });
        return all;
    }

    platform::VirtualClock clock{kIdleGrace};
    // Declared before the bus: a logger must outlive the port it is plugged into.
    std::vector<std::unique_ptr<emulator::LoggerEmulator>> loggers;
    ftdi::emu::EmulatedBus bus;
    usb::EmulatedUsbTree tree{bus};
    test::TempFolder out;
    std::unique_ptr<KivUsbManager> usbManager;
};

}  // namespace kiv::testing_support
