// kiv_device_road: takes emulated loggers along the device road and reports what happens.
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/Log.h"
#include "base/VF_V3_Logger.h"
#include "connect/DataSources/KivUsbManager.h"
#include "emulation/EmulatedMachine.h"
#include "emulation/emulator/RecordingSpec.h"
#include "tools/DeviceRoad.h"
#include "tools/DeviceRoadOptions.h"

namespace {
using kiv::tools::DeviceRoadOptions;

constexpr const char* kLogPrefix = "KIVtransfer";
constexpr double kSecondsPerHour = 3600.0;
// Every job thread of the virtual run only ever waits on the clock: a long grace keeps the
// run's timing independent of the machine's load.
constexpr std::chrono::milliseconds kVirtualIdleGrace{200};

// Loads a day-like recording into the logger.
kiv::emulator::LoggerEmulator& withRecording(kiv::emulator::LoggerEmulator& logger, std::uint16_t seed, double hours)
{
    kiv::emulator::RecordingSpec spec;
    spec.seed = seed;
    spec.script = kiv::emulator::SignalScript::dayLike(seed, hours * kSecondsPerHour);
    logger.loadRecording(spec);
    return logger;
}

// The loggers of the run, each holding a day-like recording, plugged in straight or in a dock.
void plugLoggers(kiv::emulation::EmulatedMachine& machine, const DeviceRoadOptions& options)
{
    using kiv::emulator::LoggerFamily;
    using kiv::emulation::EmulatedMachine;
    auto& tree = machine.tree();
    const auto addLogger = [&](LoggerFamily family) -> kiv::emulator::LoggerEmulator& {
        const auto serialLow = static_cast<std::uint16_t>(100 + machine.loggers().size());
        return withRecording(machine.addLogger(family, serialLow), serialLow, options.recordingHours);
    };
    const auto root = tree.addRootHub(1, 4);
    if (options.dock) {
        const auto dock = tree.addDock(root, 2, "DOCK-0001", 4);
        unsigned slot = 1;
        for (LoggerFamily family : {LoggerFamily::Micro, LoggerFamily::MK4, LoggerFamily::MK4Plus})
            tree.plugSerialPort(dock, slot++, EmulatedMachine::portOf(addLogger(family)));
    } else {
        tree.plugSerialPort(root, 1, EmulatedMachine::portOf(addLogger(LoggerFamily::MK4)));
    }
}

// The folder of the files is there: startDeviceRoad made it.
int runRoad(const DeviceRoadOptions& options)
{
    bool ok = false;
    {
        kiv::emulation::EmulatedMachine machine(options.virtualTime ? std::optional(kVirtualIdleGrace) : std::nullopt);
        plugLoggers(machine, options);
        std::cout << "kiv_device_road: " << machine.loggers().size() << " emulated logger(s)"
                  << (options.dock ? " in a motiDOCK" : "") << ", " << options.recordingHours << " h recording each, "
                  << (options.virtualTime ? "virtual" : "real") << " time\n";
        kiv::KivUsbManager usb;
        usb.setDownloadFolder(options.outFolder);
        usb.setDeviceLogFolder(options.outFolder);
        ok = kiv::tools::DeviceRoad(usb, std::cout).run();
        usb.disconnectDevices();
    }
    std::cout << "kiv_device_road: " << (ok ? "every logger came through" : "some logger did not come through")
              << "; files and CSV logs in " << options.outFolder << "\n";
    return ok ? 0 : 1;
}
}  // namespace

int main(int argc, char** argv)
{
    kiv::VF_V3_Logger logger;
    const auto parsed = kiv::tools::startDeviceRoad(argc, argv, logger, kLogPrefix, std::cout, std::cerr);
    if (const int* exitStatus = std::get_if<int>(&parsed))
        return *exitStatus;
    const DeviceRoadOptions& options = std::get<DeviceRoadOptions>(parsed);

    KIVLOG(INFO) << "kiv_device_road starting";
    const int result = runRoad(options);
    KIVLOG(INFO) << "kiv_device_road finished";
    return result;
}
