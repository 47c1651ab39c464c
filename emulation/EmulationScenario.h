#pragma once
// An emulated machine for the application to run against, and a script of what happens to it:
// loggers plugged in and pulled out at given seconds after start. The script is a small text
// file, one step a line, '#' starting a comment:
//
//   3   plug   MK4 101 2h     # an MK4 with serial 101 and a 2-hour recording, 3 s after start
//   90  unplug 101
//
// In place of the seconds, "when FILE" makes a step wait until FILE exists; such steps come
// after every timed step, in the order written. A test that drives the application uses it
// to pull a logger out as soon as the road it watches has ended.
//
// The seconds lie between 0 and 1209600 (14 days). Families: Micro, MK4, MK4Plus, mK3, LapTAC,
// ROQ. The recording length is optional (2 h).
// The steps run on a thread of their own; plugging announces the device to the application
// as the operating system would.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <istream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "emulation/EmulatedMachine.h"
#include "emulation/emulator/LoggerFamily.h"

namespace kiv::emulation {

class EmulationScenario {
public:
    class BadStep : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    struct Step {
        std::chrono::milliseconds at{0};
        std::string whenFile;  // when not empty, the step waits for this file instead
        bool plug = true;
        emulator::LoggerFamily family = emulator::LoggerFamily::MK4;
        std::uint16_t serial = 0;
        double hours = 2.0;
    };

    // Throws BadStep naming the line that cannot be read.
    static std::vector<Step> parse(std::istream& text);

    // Installs the emulated machine (on the real clock) behind the seams; nothing is plugged yet.
    EmulationScenario();
    // Stops the steps and uninstalls the machine; nothing may use the bus any more.
    ~EmulationScenario();
    EmulationScenario(const EmulationScenario&) = delete;
    EmulationScenario& operator=(const EmulationScenario&) = delete;

    void start(std::vector<Step> steps);
    void stop();

private:
    void run(std::vector<Step> steps);
    void apply(const Step& step);

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
    EmulatedMachine machine_{std::nullopt};
    usb::EmulatedUsbTree::HubId root_{};
    std::vector<std::pair<std::uint16_t, unsigned>> ports_;  // serial, root hub port
};

}  // namespace kiv::emulation
