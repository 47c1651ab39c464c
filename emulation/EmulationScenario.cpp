/*
 * Reads a text script into a checked, time-ordered list of steps and plays that list against an
 * emulated machine on a thread of its own. Parsing finds the faults of the whole script before
 * anything runs. The thread then takes one step at a time: it waits for the step's time, file or
 * ended road, tells the listener and changes the machine. One mutex and condition variable carry
 * stop requests and ended roads from other threads to that thread, while the table of occupied
 * ports belongs to the step thread alone.
 */
#include "emulation/EmulationScenario.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "base/Log.h"
#include "emulation/emulator/RecordingSpec.h"
#include "emulation/emulator/SignalScript.h"

namespace kiv::emulation {

namespace {

constexpr unsigned kRootBus = 1;
constexpr unsigned kRootPorts = 8;
constexpr double kSecondsPerHour = 3600.0;
constexpr double kMaxHours = 24.0 * 14;
// A step may come as late as the longest recording lasts. A bound is needed at all because
// seconds beyond what the clock counts in nanoseconds would come round to a step due at once.
constexpr double kMaxSeconds = kMaxHours * kSecondsPerHour;
// The largest value a 16-bit serial holds, so the narrowing cast in serialFrom loses nothing.
constexpr int kMaxSerial = 0xFFFF;
// Also roughly the longest delay between a file appearing and its step being taken.
constexpr std::chrono::milliseconds kFilePollPeriod{100};
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// A bad line's longer words are cut where its error repeats them.
constexpr std::size_t kShownWordBytes = 40;

// The word as an error repeats it: whole, or its beginning up to a whole character and "...".
std::string shown(const std::string& word)
{
    if (word.size() <= kShownWordBytes)
        return word;
    std::size_t cut = kShownWordBytes;
    // Bytes of the form 10xxxxxx continue a UTF-8 character. If byte 40 is the second byte of a
    // character, the cut moves back to 39 and drops that character whole.
    while (cut > 0 && (static_cast<unsigned char>(word[cut]) & 0xC0) == 0x80)
        --cut;
    return word.substr(0, cut) + "...";
}

emulator::LoggerFamily familyNamed(const std::string& name, int line)
{
    using emulator::LoggerFamily;
    // The comparison is exact, so "mk4" does not find MK4.
    for (LoggerFamily family : {LoggerFamily::Micro, LoggerFamily::MK4, LoggerFamily::MK4Plus, LoggerFamily::mK3,
                                LoggerFamily::LapTAC, LoggerFamily::ROQ}) {
        if (emulator::familyTraits(family).name == name)
            return family;
    }
    throw EmulationScenario::BadStep("line " + std::to_string(line) + ": no logger family " + shown(name));
}

std::uint16_t serialFrom(const std::string& text, int line)
{
    std::size_t used = 0;
    int value = -1;
    try {
        value = std::stoi(text, &used);
    } catch (const std::exception&) {
    }
    // One test covers every failure: when stoi throws, value is still -1, and when it stops early,
    // as after 3 of the 4 characters in "101x", used falls short of the length.
    if (used != text.size() || value < 0 || value > kMaxSerial)
        throw EmulationScenario::BadStep("line " + std::to_string(line) + ": bad serial " + shown(text));
    return static_cast<std::uint16_t>(value);
}

}  // namespace

std::vector<EmulationScenario::Step> EmulationScenario::parse(std::istream& text)
{
    std::vector<Step> steps;
    std::string raw;
    // A step that waits for a road needs a logger plugged in before it: any timed one, or an
    // untimed one written before it.
    bool timedPlug = false;
    bool untimedPlug = false;
    // The first "ended" line with no untimed plug above it, or 0. It can be judged only after the
    // last line, because a timed plug written further down still runs earlier.
    int roadWithoutPlug = 0;
    for (int line = 1; std::getline(text, raw); ++line) {
        const std::string where = "line " + std::to_string(line) + ": ";
        // Editors that put it there do not show it, so it is named rather than read as the line.
        if (raw.rfind(kByteOrderMark, 0) == 0)
            throw BadStep(where + "begins with a byte-order mark; save the file without it");
        // Without a '#', find gives npos and substr keeps the whole line.
        std::istringstream words(raw.substr(0, raw.find('#')));
        std::string first;
        if (!(words >> first))
            continue;  // blank or comment only
        Step step;
        step.line = line;
        if (first == "ended") {
            step.afterRoad = true;
            // Sorts behind every timed step, whose times are bounded by kMaxSeconds, and also
            // serves below as the mark of an untimed step.
            step.at = std::chrono::milliseconds::max();
            if (!untimedPlug && roadWithoutPlug == 0)
                roadWithoutPlug = line;
        } else if (first == "when") {
            if (!(words >> step.whenFile))
                throw BadStep(where + "when needs a file");
            // A step word where the file belongs: the file was left out.
            if (step.whenFile == "plug" || step.whenFile == "unplug" || step.whenFile == "quit")
                throw BadStep(where + "when needs a file before " + step.whenFile);
            step.at = std::chrono::milliseconds::max();
        } else {
            std::istringstream time(first);
            double seconds = 0;
            // The number must use up the whole word: "3" reaches the end of the stream, while "3s"
            // leaves a letter and is refused.
            if (!(time >> seconds) || !time.eof())
                throw BadStep(where + "expected the seconds after start");
            if (!(seconds >= 0 && seconds <= kMaxSeconds))
                throw BadStep(where + "the seconds after start must lie between 0 and " +
                              std::to_string(static_cast<long>(kMaxSeconds)) + ", not " + shown(first));
            // Fractions of a second count down to the millisecond: 1.5 becomes 1500, and anything
            // finer is cut off.
            step.at = std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
        }
        std::string action;
        if (!(words >> action))
            throw BadStep(where + (step.afterRoad              ? "ended needs plug, unplug or quit after it"
                                   : step.whenFile.empty() ? "plug, unplug or quit expected after the seconds"
                                                           : "when needs a file and then plug, unplug or quit"));
        std::string word;
        if (action == "plug") {
            std::string family;
            if (!(words >> family >> word))
                throw BadStep(where + "plug needs a family and a serial");
            step.family = familyNamed(family, line);
            step.serial = serialFrom(word, line);
            // The length is optional, and without it the step keeps its default hours. "2h" reads
            // as the number 2 and the unit "h"; "2hx" fails because its unit is "hx".
            if (words >> word) {
                std::istringstream length(word);
                std::string unit;
                if (!(length >> step.hours) || !(length >> unit) || unit != "h" || step.hours <= 0)
                    throw BadStep(where + "recording length like 2h expected, not " + shown(word));
                if (step.hours > kMaxHours)
                    throw BadStep(where + "a recording lasts at most " + std::to_string(static_cast<int>(kMaxHours)) +
                                  "h, not " + shown(word));
            }
        } else if (action == "unplug") {
            step.action = Action::Unplug;
            if (!(words >> word))
                throw BadStep(where + "unplug needs a serial");
            step.serial = serialFrom(word, line);
        } else if (action == "quit") {
            step.action = Action::Quit;
        } else {
            throw BadStep(where + "unknown step " + shown(action));
        }
        if (words >> word)
            throw BadStep(where + "unexpected " + shown(word));
        if (step.action == Action::Plug)
            (step.at == std::chrono::milliseconds::max() ? untimedPlug : timedPlug) = true;
        steps.push_back(step);
    }
    if (roadWithoutPlug != 0 && !timedPlug)
        throw BadStep("line " + std::to_string(roadWithoutPlug) +
                      ": ended waits for the road of a logger plugged in before it, and none is");
    // The sort must be stable: steps with equal times, and all the untimed ones sharing the
    // maximum, keep the order they were written in.
    std::stable_sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) { return a.at < b.at; });
    // The machine takes no second logger with a serial that is in: the run would go on without it.
    std::map<std::uint16_t, int> in;  // serial, the line that plugged it in
    // Replays the steps in the order they will run, not the order of the file. Plugging 101 at 3 s
    // and again at 90 s is refused unless an unplug of 101 falls between them. Unplugging an
    // absent serial passes here and is merely logged when the step is taken.
    for (const Step& step : steps) {
        if (step.action == Action::Unplug) {
            in.erase(step.serial);
        } else if (step.action == Action::Plug) {
            const auto [already, added] = in.emplace(step.serial, step.line);
            if (!added)
                throw BadStep("line " + std::to_string(step.line) + ": a logger with serial " +
                              std::to_string(step.serial) + " is plugged in already, by line " +
                              std::to_string(already->second) + "; unplug it first");
        }
    }
    return steps;
}

bool EmulationScenario::plugsAny(const std::vector<Step>& steps)
{
    return std::any_of(steps.begin(), steps.end(), [](const Step& step) { return step.action == Action::Plug; });
}

EmulationScenario::EmulationScenario() { root_ = machine_.tree().addRootHub(kRootBus, kRootPorts); }

// The thread must be joined while the machine, the mutex and the port table still exist.
EmulationScenario::~EmulationScenario() { stop(); }

void EmulationScenario::start(std::vector<Step> steps, Listener* listener)
{
    // Set before the thread starts, so the thread can read it without the lock.
    listener_ = listener;
    thread_ = std::thread([this, steps = std::move(steps)] { run(steps); });
}

void EmulationScenario::roadEnded(int logger)
{
    {
        std::lock_guard lock(mutex_);
        // The number is kept, so a road that ends before its "ended" step is reached lets that
        // step go at once.
        endedRoads_.insert(logger);
    }
    wake_.notify_all();
}

void EmulationScenario::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Not joinable when start() was never called or an earlier stop() has joined already, so
    // repeated calls do no harm. A listener callback must not call this, as it runs on the very
    // thread being joined.
    if (thread_.joinable())
        thread_.join();
}

bool EmulationScenario::waitForFile(std::unique_lock<std::mutex>& lock, const std::filesystem::path& file)
{
    std::error_code ec;
    // A lookup error counts as the file not being there yet. The wait gives up the lock between
    // looks, so roadEnded() and stop() can get in.
    while (!std::filesystem::exists(file, ec)) {
        if (wake_.wait_for(lock, kFilePollPeriod, [this] { return stopping_; }))
            return false;
    }
    return true;
}

void EmulationScenario::run(const std::vector<Step>& steps)
{
    // All timed steps are measured from this one moment, so time spent applying a step does not
    // push back later ones; a step already overdue runs at once.
    const auto began = std::chrono::steady_clock::now();
    for (const Step& step : steps) {
        std::unique_lock lock(mutex_);
        if (step.afterRoad) {
            // plugged_ is the number of the latest logger. After a second logger goes in, the next
            // "ended" waits for road 2, even though road 1 is already in the set.
            wake_.wait(lock, [this] { return stopping_ || endedRoads_.count(plugged_) != 0; });
            if (stopping_)
                return;
        } else if (!step.whenFile.empty()) {
            if (!waitForFile(lock, step.whenFile))
                return;
        } else if (wake_.wait_until(lock, began + step.at, [this] { return stopping_; })) {
            return;
        }
        // apply() takes this mutex itself when it counts a logger, and std::mutex cannot be locked
        // twice by one thread.
        lock.unlock();
        apply(step);
    }
    // Reached once all steps have been taken, including any after a quit; a stopped run returns
    // earlier and never reports over().
    KIVLOG(INFO) << "Scenario: no step left";
    if (listener_)
        listener_->over();
}

emulator::RecordingSpec EmulationScenario::recordingOf(const Step& plug)
{
    emulator::RecordingSpec spec;
    spec.seed = plug.serial;
    // The script is given its length in seconds, so 2 hours become 7200.
    spec.script = emulator::SignalScript::dayLike(plug.serial, plug.hours * kSecondsPerHour);
    return spec;
}

void EmulationScenario::apply(const Step& step)
{
    if (step.action == Action::Quit) {
        KIVLOG(INFO) << "Scenario: quit";
        if (listener_)
            listener_->quitAsked();
        return;
    }
    // One lookup serves both actions: an unplug needs the serial to be present, a plug needs it to
    // be absent.
    const auto plugged = std::find_if(ports_.begin(), ports_.end(), [&](const auto& p) { return p.first == step.serial; });
    if (step.action == Action::Unplug) {
        if (plugged == ports_.end()) {
            KIVLOG(INFO) << "Scenario: " << step.serial << " is not plugged in, nothing to unplug";
            return;
        }
        if (listener_)
            listener_->unplugged(step.serial);
        // The port number is read through the iterator, so this has to come before the erase.
        machine_.tree().removeDevice(root_, plugged->second);
        ports_.erase(plugged);
        KIVLOG(INFO) << "Scenario: unplugged " << step.serial;
        return;
    }
    const std::string_view family = emulator::familyTraits(step.family).name;
    // A skipped plug does not raise plugged_, so the loggers' numbers stay without gaps.
    if (plugged != ports_.end() || ports_.size() >= kRootPorts) {
        KIVLOG(INFO) << "Scenario: " << family << " " << step.serial << " not plugged in: "
                     << (plugged != ports_.end() ? "that serial is in already" : "no free port");
        return;
    }
    unsigned port = 1;
    // Finds the lowest free port: with 1 and 3 taken it gives 2. The check above leaves at most
    // seven taken, so the search ends by port 8.
    while (std::any_of(ports_.begin(), ports_.end(), [&](const auto& p) { return p.second == port; }))
        ++port;
    emulator::LoggerEmulator& logger = machine_.addLogger(step.family, step.serial);
    // Loaded before the port appears, so the logger already holds its recording when the
    // application finds it.
    logger.loadRecording(recordingOf(step));
    {
        std::lock_guard lock(mutex_);
        // Counted before the plug is announced, since the listener gets this number and
        // roadEnded() must later be given the same one.
        ++plugged_;
    }
    if (listener_)
        listener_->plugged(plugged_, family, step.serial);
    machine_.tree().plugSerialPort(root_, port, EmulatedMachine::portOf(logger));
    ports_.emplace_back(step.serial, port);
    KIVLOG(INFO) << "Scenario: plugged in logger " << plugged_ << ": " << family << " " << step.serial;
}

}  // namespace kiv::emulation
