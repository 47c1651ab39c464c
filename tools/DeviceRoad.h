#pragma once
// Takes whatever loggers are on the bus along the device road through KivUsbManager, the way
// the transfer application's polling timers do: start a job, check it every 200 ms, and
// report what each job left in the devices.

#include <chrono>
#include <ostream>
#include <string>

#include "connect/DataSources/KivUsbManager.h"

namespace kiv::tools {

class DeviceRoad {
public:
    static constexpr std::chrono::milliseconds kPollPeriod{200};

    DeviceRoad(KivUsbManager& usb, std::ostream& out) : usb_(usb), out_(out) {}

    // Stages 0-8, the battery test, the download and the programming. True when every
    // logger came through each of them.
    bool run();

private:
    using Start = void (KivUsbManager::*)();
    using Check = bool (KivUsbManager::*)();

    bool connect();
    bool testBatteries();
    bool download();
    bool program();
    // Starts a job and polls it; `onPoll` runs before every check.
    void runJob(const char* name, Start start, Check check, void (DeviceRoad::*onPoll)() = nullptr);
    void printDownloadProgress();
    void printDevices();
    double secondsSinceStart() const;

    KivUsbManager& usb_;
    std::ostream& out_;
    std::chrono::nanoseconds started_{};
    int polls_ = 0;
};

}  // namespace kiv::tools
