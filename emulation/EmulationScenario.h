#pragma once
// An emulated machine for the application to run against, and a script of what happens to it:
// loggers plugged in and pulled out at given seconds after start, and the program asked to
// quit. The script is a small text file, one step a line, '#' starting a comment:
//
//   3   plug   MK4 101 2h     # an MK4 with serial 101 and a 2-hour recording, 3 s after start
//   90  unplug 101
//   95  quit                  # as the tray menu's Quit would
//
// In place of the seconds, "when FILE" makes a step wait until FILE exists, and "ended" makes it
// wait until the road of the logger plugged in last has ended; such steps come after every
// timed step, in the order written:
//
//   3      plug   MK4 101
//   ended  unplug 101         # as soon as its road has ended
//   ended  plug   Micro 102   # (the MK4's road has ended: at once)
//   ended  unplug 102
//   ended  quit
//
// Whoever follows the roads in the program tells roadEnded() for the loggers of a road once it
// has ended, and for a logger that will have none (pulled out, or never taken, while it waited
// for another's road to end). Each step is told to the listener given to start() as it is taken,
// and logged.
//
// The seconds lie between 0 and 1209600 (14 days). Families: Micro, MK4, MK4Plus, mK3, LapTAC,
// ROQ. The recording length is optional (2 h). A serial is plugged in again only once it has
// been pulled out.
// The steps run on a thread of their own; plugging announces the device to the application
// as the operating system would.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "emulation/EmulatedMachine.h"
#include "emulation/emulator/LoggerFamily.h"
#include "emulation/emulator/RecordingSpec.h"

namespace kiv::emulation {

class EmulationScenario {
public:
    class BadStep : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    enum class Action { Plug, Unplug, Quit };

    struct Step {
        std::chrono::milliseconds at{0};
        std::string whenFile;  // when not empty, the step waits for this file instead
        bool afterRoad = false;  // the step waits until the road of the logger plugged in last has ended
        Action action = Action::Plug;
        emulator::LoggerFamily family = emulator::LoggerFamily::MK4;
        std::uint16_t serial = 0;
        double hours = 2.0;
        int line = 0;  // of the file, counted from 1
    };

    // Hears each step as the scenario takes it, on the scenario's thread. A plug or an unplug is
    // told before the machine changes, so that a listener that passes it on to another thread's
    // queue has it there before the device notice that the change sends.
    class Listener {
    public:
        virtual ~Listener() = default;
        // The logger-th logger plugged in (counted from 1).
        virtual void plugged(int logger, std::string_view family, std::uint16_t serial) = 0;
        virtual void unplugged(std::uint16_t serial) = 0;
        virtual void quitAsked() = 0;
        // No step left.
        virtual void over() = 0;
    };

    // Throws BadStep naming the line that cannot be read.
    static std::vector<Step> parse(std::istream& text);
    static bool plugsAny(const std::vector<Step>& steps);
    // The recording that a plug step's logger holds.
    static emulator::RecordingSpec recordingOf(const Step& plug);

    // Installs the emulated machine (on the real clock) behind the seams; nothing is plugged yet.
    EmulationScenario();
    // Stops the steps and uninstalls the machine; nothing may use the bus any more.
    ~EmulationScenario();
    EmulationScenario(const EmulationScenario&) = delete;
    EmulationScenario& operator=(const EmulationScenario&) = delete;

    // The listener, if any, must outlive the steps (stop()).
    void start(std::vector<Step> steps, Listener* listener = nullptr);
    // The road of the logger-th logger plugged in has ended; from any thread.
    void roadEnded(int logger);
    void stop();

private:
    void run(const std::vector<Step>& steps);
    // Waits until FILE exists; false when stopped first.
    bool waitForFile(std::unique_lock<std::mutex>& lock, const std::filesystem::path& file);
    void apply(const Step& step);

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
    EmulatedMachine machine_{std::nullopt};
    usb::EmulatedUsbTree::HubId root_{};
    std::vector<std::pair<std::uint16_t, unsigned>> ports_;  // serial, root hub port
    Listener* listener_ = nullptr;
    std::set<int> endedRoads_;  // loggers whose road has ended
    int plugged_ = 0;  // loggers plugged in so far
};

}  // namespace kiv::emulation
