#include "tools/SimulatedRoad.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>

#include "base/Log.h"
#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/KivUsbManager.h"
#include "connect/DataSources/ProgrammingManager.h"
#include "connect/DataSources/RecordingSetupLog.h"
#include "core/parse/DateTime.h"
#include "emulation/EmulatedMachine.h"
#include "emulation/emulator/LoggerEmulator.h"
#include "emulation/emulator/LoggerProtocol.h"
#include "emulation/emulator/SignalScript.h"
#include "platform/clock/Clock.h"
#include "tools/DeviceRoad.h"
#include "tools/SeededDraws.h"

namespace kiv::tools::sim {

namespace {

using emulator::LoggerFamily;
using emulator::Posture;

constexpr std::uint64_t kRoadStream = 0x526F616444726177ull;
// The batteries are drawn apart from the rest of the road, so that a seed keeps the loggers and
// recordings it was known by before they were drawn.
constexpr std::uint64_t kBatteryStream = 0x4261747465727921ull;
// The road's one thread only ever waits on the clock; the grace only matters to a second one.
constexpr std::chrono::milliseconds kIdleGrace{200};
// What a driver poll costs in virtual time: coarser than the default, so that a road waiting 30 s
// for a stalled stream polls its way there in less real time, and still far shorter than a sector
// takes on the line.
constexpr std::chrono::microseconds kPollCost{100};
constexpr unsigned kDockSlots = 8;
constexpr unsigned kDockPort = 2;
constexpr unsigned kRootPorts = 4;
constexpr double kMinute = 60, Hour = 3600, Day = 86400;
// Moving samples cost time to make and to read; still ones are stored as runs and cost little.
constexpr double kMostMovingSamples = 1e6;
constexpr std::int64_t kYear = 31'556'952;
constexpr std::size_t kStartBlockUsed = 8;

struct Firmware {
    int version;
    double weight;
};

// Per family: with and without the temperature bytes (and the other features that come with
// firmware: the EEPROM read, the direct sector read, the magnetometer, the old run counts).
const std::array<Firmware, 4> kMicroFirmware{{{452, 3}, {510, 1}, {445, 1}, {430, 1}}};
const std::array<Firmware, 4> kMk4Firmware{{{626, 3}, {620, 1}, {600, 3}, {210, 1}}};
const std::array<Firmware, 3> kMk4PlusFirmware{{{960, 2}, {950, 2}, {940, 1}}};
constexpr std::array<std::uint8_t, 6> kRates{10, 20, 25, 40, 50, 100};
constexpr std::array<Posture, 5> kPostures{Posture::LyingBack, Posture::LyingSide, Posture::Sitting,
                                           Posture::Standing, Posture::LyingFront};

template <std::size_t N>
int drawFirmware(SeededDraws& draws, const std::array<Firmware, N>& table)
{
    double total = 0;
    for (const Firmware& f : table)
        total += f.weight;
    double at = draws.uniform(0, total);
    for (const Firmware& f : table) {
        if (at < f.weight)
            return f.version;
        at -= f.weight;
    }
    return table.back().version;
}

double drawStillSeconds(SeededDraws& draws)
{
    constexpr std::array<double, 7> lengths{10 * kMinute, 30 * kMinute, 2 * Hour, 6 * Hour, 12 * Hour, Day, 3 * Day};
    const double seconds = lengths[draws.weighted({2, 2, 3, 2, 3, 1, 1})];
    // Whole hours half the time: the lengths a wearer leaves a logger lying.
    return draws.chance(0.5) ? seconds : std::floor(seconds * draws.uniform(0.9, 1.1));
}

double drawMovingSeconds(SeededDraws& draws, std::uint8_t rateHz)
{
    // Mostly short, so that thousands of roads run in minutes; now and then a long one.
    double seconds = 0;
    switch (draws.weighted({75, 18, 5, 2})) {
    case 0: seconds = draws.uniform(kMinute, 10 * kMinute); break;
    case 1: seconds = draws.uniform(10 * kMinute, Hour); break;
    case 2: seconds = draws.uniform(Hour, 6 * Hour); break;
    default: seconds = draws.uniform(6 * Hour, Day); break;
    }
    return std::floor(std::min(seconds, kMostMovingSamples / rateHz));
}

Posture drawPosture(SeededDraws& draws) { return draws.pick(std::span<const Posture>(kPostures)); }

// One draw a statement: the arguments of a call are evaluated in an order each compiler picks,
// and a seed must draw the same road in every build. Drawn last to first, the order the builds
// made with gcc have always drawn them in, so that a seed keeps the road it was known by.
void addMove(SeededDraws& draws, emulator::SignalScript& script, double seconds)
{
    const double noiseG = draws.uniform(0.01, 0.1);
    const double frequencyHz = draws.uniform(0.5, 3.0);
    const double amplitudeG = draws.uniform(0.1, 0.8);
    const Posture posture = drawPosture(draws);
    script.move(seconds, posture, amplitudeG, frequencyHz, noiseG);
}

emulator::SignalScript drawScript(SeededDraws& draws, RecordingKind kind, double seconds)
{
    emulator::SignalScript script;
    switch (kind) {
    case RecordingKind::DayLike: return emulator::SignalScript::dayLike(draws.next(), seconds);
    case RecordingKind::Moving: {
        const int parts = static_cast<int>(draws.between(1, 3));
        double left = seconds;
        for (int part = 1; part < parts && left > 2 * kMinute; ++part) {
            const double span = std::floor(left * draws.uniform(0.2, 0.6));
            addMove(draws, script, span);
            left -= span;
        }
        addMove(draws, script, left);
        return script;
    }
    case RecordingKind::Still:
        // Mostly nothing but lying still; now and then a walk to and from it.
        if (seconds > 20 * kMinute && draws.chance(0.3)) {
            const double before = std::floor(draws.uniform(kMinute, 5 * kMinute));
            const double after = std::floor(draws.uniform(30, 2 * kMinute));
            addMove(draws, script, before);
            script.still(seconds - before - after, drawPosture(draws));
            addMove(draws, script, after);
            return script;
        }
        script.still(seconds, drawPosture(draws));
        return script;
    }
    return script;
}

LoggerDraw drawLogger(SeededDraws& draws, std::size_t index)
{
    LoggerDraw logger;
    constexpr std::array<LoggerFamily, 3> families{LoggerFamily::Micro, LoggerFamily::MK4, LoggerFamily::MK4Plus};
    logger.family = draws.pick(std::span<const LoggerFamily>(families));
    // Unique within the road whatever the families.
    logger.serialLow = static_cast<std::uint16_t>(1000 * (index + 1) + draws.between(0, 999));
    switch (logger.family) {
    case LoggerFamily::Micro: logger.firmware = drawFirmware(draws, kMicroFirmware); break;
    case LoggerFamily::MK4: logger.firmware = drawFirmware(draws, kMk4Firmware); break;
    default: logger.firmware = drawFirmware(draws, kMk4PlusFirmware); break;
    }
    logger.parameters = emulator::familyTraits(logger.family).defaults;
    logger.parameters.bits = draws.chance(0.5) ? 10 : 8;
    logger.parameters.rateHz = kRates[draws.weighted({1, 3, 1, 1, 1, 1})];
    logger.parameters.rangeCode = static_cast<std::uint8_t>(draws.between(0, 2));
    logger.parameters.extendedPayload = logger.family == LoggerFamily::MK4Plus && draws.chance(0.4);
    logger.battery = static_cast<std::uint8_t>(draws.between(175, 205));

    logger.kind = static_cast<RecordingKind>(draws.weighted({30, 35, 35}));
    // With the magnetometer interleaved an MK4Plus records at 20 Hz whatever its rate byte says.
    const std::uint8_t recordedRate = logger.family == LoggerFamily::MK4Plus && logger.firmware >= 960
        ? std::uint8_t{20}
        : logger.parameters.rateHz;
    logger.seconds = logger.kind == RecordingKind::Still ? drawStillSeconds(draws)
                                                         : drawMovingSeconds(draws, recordedRate);

    emulator::RecordingSpec& spec = logger.spec;
    spec.script = drawScript(draws, logger.kind, logger.seconds);
    spec.seed = draws.next();
    spec.startOffsetSeconds = draws.chance(0.5) ? 60 : static_cast<std::uint32_t>(draws.between(1, 7200));
    spec.startMode = static_cast<std::uint8_t>(draws.weighted({1, 8, 1}));
    spec.unwrittenSectorByte = draws.chance(0.5) ? 0x00 : 0xFF;
    spec.watchdogCount = draws.chance(0.1) ? static_cast<std::uint8_t>(draws.between(1, 3)) : 0;
    spec.accelStuck = draws.chance(0.03);
    switch (draws.weighted({80, 10, 10})) {
    case 1:
        spec.badStop = true;
        spec.badStopLowByteZero = draws.chance(0.3);
        break;
    case 2: {
        // Set to record longer than it did: a battery gone flat, a logger plugged in early.
        constexpr std::array<std::uint8_t, 4> reasons{2, 0, 3, 128};
        spec.programmedSeconds = static_cast<std::uint32_t>(logger.seconds * draws.uniform(1.5, 10.0));
        spec.stopReason = reasons[draws.weighted({4, 1, 1, 1})];
        break;
    }
    default: break;
    }
    return logger;
}

// Mostly a battery in good order, whose readings wander within its own tolerance if at all; now
// and then one that is low, or one that is not connected, whose readings sweep a wide band above
// any loaded battery's.
void drawBattery(SeededDraws& draws, LoggerDraw& logger)
{
    logger.health = static_cast<BatteryHealth>(draws.weighted({80, 10, 10}));
    switch (logger.health) {
    case BatteryHealth::Good: break;
    case BatteryHealth::Low: logger.battery = static_cast<std::uint8_t>(draws.between(120, 174)); break;
    case BatteryHealth::NotConnected:
        // High, but below what the logger's battery reply can carry (210 and over reads as no
        // reading).
        logger.batteryWander = static_cast<std::uint8_t>(draws.between(6, 12));
        logger.battery = static_cast<std::uint8_t>(draws.between(172, 209 - logger.batteryWander));
        return;
    }
    logger.batteryWander = static_cast<std::uint8_t>(draws.weighted({70, 15, 15}));
}

// The PC's clock during a road: a time drawn for the road, moving on with the road's virtual
// clock, so that the program's every look at the time of day goes the same way in every run.
class RoadPcClock {
public:
    explicit RoadPcClock(const RoadDraw& road)
    {
        DateTime start(2004, 1, 1, 0, 0, 0);
        startSeconds_ = static_cast<std::int64_t>(road.clockSeconds) + road.pcAheadSeconds;
        start.addSeconds(static_cast<int>(startSeconds_));
        start_ = start;
        virtualStart_ = platform::now();
        DateTime::setNowSource(&now);
    }
    ~RoadPcClock() { DateTime::setNowSource(nullptr); }
    RoadPcClock(const RoadPcClock&) = delete;
    RoadPcClock& operator=(const RoadPcClock&) = delete;

    // What the PC's clock reads now, in seconds since 2004.
    std::uint32_t secondsSince2004() const
    {
        const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(platform::now() - virtualStart_);
        return static_cast<std::uint32_t>(startSeconds_ + elapsed.count());
    }

private:
    static DateTime now()
    {
        DateTime t = start_;
        t.addMilliseconds(static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(platform::now() - virtualStart_).count()));
        return t;
    }

    static inline DateTime start_;
    static inline platform::Clock::time_point virtualStart_;
    std::int64_t startSeconds_ = 0;
};

LoggerSnapshot snapshotOf(const emulator::LoggerEmulator& logger)
{
    const emulator::LoggerState& s = logger.state();
    LoggerSnapshot snapshot{s.recording.has_value(), s.downloadedMark, s.setupNumber, s.parameters, s.fileCode,
                            s.startBlock};
    // The start block's last four bytes are unused: the logger keeps whatever came, and nothing
    // reads them.
    std::fill(snapshot.startBlock.begin() + kStartBlockUsed, snapshot.startBlock.end(), emulator::protocol::kErased);
    return snapshot;
}

std::vector<std::uint8_t> readBytes(const std::filesystem::path& path)
{
    // In one read: byte by byte, a long recording's file takes a while in a sanitizer build.
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    std::vector<std::uint8_t> bytes(ec ? 0 : size);
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// "RUN1-MK140100 204at ...": the serial is the last part before the first space.
std::string serialInName(const std::string& name)
{
    const std::string head = name.substr(0, name.find(' '));
    const std::size_t dash = head.rfind('-');
    return dash == std::string::npos ? head : head.substr(dash + 1);
}

HostView::Battery batteryVerdict(const AttachedDevice& d)
{
    // As the road prints it: a logger that was never asked keeps the flag it started with.
    if (d.batteryUnread)
        return HostView::Battery::Unread;
    if (d.batteryTestReadings.empty() && d.getBatteryConnected())
        return HostView::Battery::NotTested;
    return d.getBatteryConnected() ? HostView::Battery::Connected : HostView::Battery::NotConnected;
}

// What the program says of each logger it holds, by serial.
std::map<std::string, HostView> hostViews(KivUsbManager& usb)
{
    std::map<std::string, HostView> views;
    ProgrammingManager& programming = usb.getProgrammingManager();
    usb.getConnectionManager().forEachDevice([&](AttachedDevice& d) {
        HostView view;
        view.battery = batteryVerdict(d);
        view.downloadState = d.getDownloadState();
        view.programmingState = d.getProgrammingState();
        view.parameters = programming.buildParameterBlock(d);
        view.startBlock = programming.buildStartBlock(programming.blockFor(d.getDeviceType()));
        const std::string code = ProgrammingManager::paddedFileCode(d.getHeader().fileCode);
        std::copy_n(code.begin(), view.fileCode.size(), view.fileCode.begin());
        views[d.getSerialNumber()] = view;
    });
    return views;
}

std::vector<std::string> splitRow(const std::string& line)
{
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ';');)
        fields.push_back(field);
    return fields;
}

int numberOr(const std::string& text, int otherwise)
{
    try {
        return std::stoi(text);
    } catch (const std::exception&) {
        return otherwise;
    }
}

// The rows of the set-up logs in the folder, by the titles of their columns.
std::vector<SetupRow> readSetupRows(const std::filesystem::path& folder)
{
    std::vector<SetupRow> rows;
    const std::vector<std::string> titles = RecordingSetupLog::columnTitles();
    const auto column = [&titles](const char* title) {
        return static_cast<std::size_t>(std::find(titles.begin(), titles.end(), title) - titles.begin());
    };
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind(RecordingSetupLog::kFilePrefix, 0) == 0)
            paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    for (const std::filesystem::path& path : paths) {
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) {
            const std::vector<std::string> fields = splitRow(line);
            if (fields.size() != titles.size() || fields == titles)
                continue;
            SetupRow row;
            row.serial = fields[column("Serial Number")];
            row.result = fields[column("Result")];
            row.fileCode = fields[column("File code")];
            row.startCondition = fields[column("Start condition")];
            row.rateHz = numberOr(fields[column("Sampling frequency (Hz)")], -1);
            row.bits = numberOr(fields[column("Bit Resolution")], -1);
            row.sensitivity = fields[column("Sensitivity")];
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

void collectFiles(const std::filesystem::path& folder, RoadOutcome& outcome)
{
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".datx")
            paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    for (const std::filesystem::path& path : paths) {
        SavedFile file{path.stem().string(), readBytes(path), path};
        const std::string serial = serialInName(file.name);
        const auto owner = std::find_if(outcome.loggers.begin(), outcome.loggers.end(),
                                        [&](const LoggerOutcome& l) { return l.serial == serial; });
        if (owner == outcome.loggers.end())
            outcome.filesOfNoLogger.push_back(std::move(file));
        else
            owner->files.push_back(std::move(file));
    }
}

std::string logLine(const log::LogMessage& message)
{
    return std::string(log::levelName(message.level)) + " " + message.text;
}

}  // namespace

RoadDraw drawRoad(std::uint64_t seed)
{
    SeededDraws draws(seed, kRoadStream);
    RoadDraw road;
    // Some time from 2016 to 2025; the clock keeps its own period.
    road.clockSeconds = static_cast<std::uint32_t>(draws.between(12 * kYear, 21 * kYear));
    // A PC a few minutes off the loggers, now and then days off.
    road.pcAheadSeconds = static_cast<std::int32_t>(draws.chance(0.9) ? draws.between(-300, 300)
                                                                      : draws.between(-2 * 86400, 2 * 86400));
    // Alone a little more than half the time; docks mostly of a few.
    const std::size_t count = draws.chance(0.55) ? 1 : 2 + draws.weighted({3, 3, 2, 1, 1, 1, 1});
    for (std::size_t i = 0; i < count; ++i)
        road.loggers.push_back(drawLogger(draws, i));
    SeededDraws batteries(seed, kBatteryStream);
    for (LoggerDraw& logger : road.loggers)
        drawBattery(batteries, logger);
    return road;
}

LoggerDraw drawSpareLogger(SeededDraws& draws, std::size_t index)
{
    LoggerDraw logger = drawLogger(draws, index);
    drawBattery(draws, logger);
    return logger;
}

std::string serialOf(const LoggerDraw& logger)
{
    emulator::LoggerIdentity identity;
    identity.serialLow = logger.serialLow;
    identity.deviceType = emulator::familyTraits(logger.family).deviceType;
    return "MK" + identity.serialNumberText();
}

std::string describe(const LoggerDraw& logger)
{
    std::ostringstream out;
    const emulator::RecordingParameters& p = logger.parameters;
    const emulator::RecordingSpec& spec = logger.spec;
    out << emulator::familyTraits(logger.family).name << " firmware " << logger.firmware << ", " << int{p.bits}
        << " bit " << int{p.rateHz} << " Hz " << p.rangeG() << " g" << (p.extendedPayload ? " extended" : "") << ", "
        << (logger.kind == RecordingKind::Still     ? "still"
            : logger.kind == RecordingKind::Moving ? "moving"
                                                    : "day-like")
        << " " << std::fixed << std::setprecision(1)
        << (logger.seconds >= Hour ? logger.seconds / Hour : logger.seconds / kMinute)
        << (logger.seconds >= Hour ? " h" : " min") << ", spare bytes " << (spec.unwrittenSectorByte ? "FF" : "00");
    if (spec.badStop)
        out << ", bad stop" << (spec.badStopLowByteZero ? " (low byte 0)" : "");
    if (spec.programmedSeconds)
        out << ", stopped early (reason " << int{spec.stopReason} << ")";
    switch (logger.health) {
    case BatteryHealth::Good: break;
    case BatteryHealth::Low: out << ", battery low (" << int{logger.battery} << ")"; break;
    case BatteryHealth::NotConnected:
        out << ", battery not connected (" << int{logger.battery} << " +/- " << int{logger.batteryWander} << ")";
        break;
    }
    return out.str();
}

RoadOutcome runRoad(const RoadDraw& road, const RoadFaults* faults, const std::filesystem::path& folder, bool keepLog,
                    const AfterRoad& afterRoad, RoadRecordings* recordings)
{
    std::filesystem::create_directories(folder);
    RoadOutcome outcome;
    std::optional<log::ScopedObserver> observer;
    if (keepLog)
        observer.emplace();
    {
        emulation::EmulatedMachine machine(kIdleGrace);
        machine.bus().setPollCost(kPollCost);
        std::vector<LoggerDraw> draws = road.loggers;
        if (faults && faults->spare)
            draws.push_back(*faults->spare);
        std::vector<emulator::LoggerEmulator*> loggers;
        for (std::size_t i = 0; i < draws.size(); ++i) {
            const LoggerDraw& draw = draws[i];
            emulator::LoggerEmulator& logger = machine.addLogger(draw.family, draw.serialLow);
            logger.setFirmwareVersion(draw.firmware);
            logger.setRecordingParameters(draw.parameters);
            logger.state().battery = draw.battery;
            logger.state().batteryJitter = draw.batteryWander;
            logger.state().batteryDisconnected = draw.health == BatteryHealth::NotConnected;
            logger.setFreshClock(road.clockSeconds);
            if (recordings && i < road.loggers.size()) {
                if (recordings->size() <= i)
                    recordings->push_back(logger.recordingOf(draw.spec));
                logger.loadRecording(draw.spec, recordings->at(i));
            } else {
                logger.loadRecording(draw.spec);
            }
            if (faults && i < road.loggers.size()) {
                logger.faults() = faults->loggers.at(i);
                if (faults->batteryJitter.at(i) > 0 && draw.health != BatteryHealth::NotConnected)
                    logger.state().batteryJitter = faults->batteryJitter.at(i);
            }
            loggers.push_back(&logger);
            LoggerOutcome& o = outcome.loggers.emplace_back();
            o.serial = serialOf(draw);
            o.draw = draw;
            o.spare = i >= road.loggers.size();
            o.before = snapshotOf(logger);
            o.sectors = logger.memory()->sectorCount();
            o.memory = logger.state().recording->memory;
            o.badStopped = draw.spec.badStop;
            o.recordingStartSeconds = static_cast<std::uint32_t>(
                (std::uint64_t{logger.state().recording->timeBaseSeconds} + draw.spec.startOffsetSeconds) %
                emulator::protocol::kClockPeriodSeconds);
        }

        usb::EmulatedUsbTree& tree = machine.tree();
        const auto root = tree.addRootHub(1, kRootPorts);
        // Where each logger sits: its hub and port.
        std::vector<std::pair<usb::EmulatedUsbTree::HubId, unsigned>> places;
        if (road.dock()) {
            const auto dock = tree.addDock(root, kDockPort, "DOCK-0001", kDockSlots);
            for (std::size_t i = 0; i < road.loggers.size(); ++i)
                places.emplace_back(dock, static_cast<unsigned>(i + 1));
        } else {
            places.emplace_back(root, 1u);
        }
        for (std::size_t i = 0; i < places.size(); ++i)
            tree.plugSerialPort(places[i].first, places[i].second, emulation::EmulatedMachine::portOf(*loggers[i]));
        if (faults && faults->unplug) {
            const auto hub = places.at(faults->unplug->logger).first;
            const auto port = places.at(faults->unplug->logger).second;
            machine.bus().onCall(faults->unplug->call, faults->unplug->nth, [&tree, &outcome, hub, port](auto&) {
                outcome.unplugged = tree.connection(hub, port).value_or(usb::UsbPortConnection{}).deviceAttached;
                tree.removeDevice(hub, port);
            });
        }
        if (faults && faults->swap) {
            const Swap& swap = *faults->swap;
            const auto hub = places.at(swap.out).first;
            const auto port = places.at(swap.out).second;
            emulator::LoggerEmulator* in = swap.again ? loggers.at(swap.out) : loggers.back();
            machine.bus().onCall(swap.outCall, swap.outNth, [&tree, &outcome, hub, port](auto&) {
                outcome.swapped = true;
                tree.removeDevice(hub, port);
            });
            machine.bus().onCall(swap.inCall, swap.inNth, [&tree, in, hub, inPort = swap.inPort](auto&) {
                tree.removeDevice(hub, inPort);
                tree.plugSerialPort(hub, inPort, emulation::EmulatedMachine::portOf(*in));
            });
        }

        std::ostringstream printed;
        std::vector<DeviceRoad::Outcome> said;
        std::map<std::string, HostView> views;
        {
            const RoadPcClock pcClock(road);
            KivUsbManager usb(KivUsbManager::JobBodies::Inline);
            usb.setDownloadFolder(folder.string());
            usb.setDeviceLogFolder(folder.string());
            DeviceRoad deviceRoad(usb, printed);
            if (faults && faults->cancel)
                machine.bus().onCall(faults->cancel->call, faults->cancel->nth, [&deviceRoad, &outcome](auto&) {
                    outcome.cancelled = true;
                    deviceRoad.cancel();
                });
            deviceRoad.setAfterJob([&](const std::string& job) {
                if (job == "download") {
                    for (std::size_t i = 0; i < loggers.size(); ++i)
                        outcome.loggers[i].parameterReadsBeforeSetUp = loggers[i]->requestsTaken('g');
                }
                if (job != "stage 0")
                    return;
                for (std::size_t call = 0; call < outcome.stage0Calls.size(); ++call)
                    outcome.stage0Calls[call] = machine.bus().callCount(static_cast<ftdi::emu::DriverCall>(call));
            });
            deviceRoad.run();
            said = deviceRoad.outcomes();
            views = hostViews(usb);
            outcome.pcClockAfter = pcClock.secondsSince2004();
            for (std::size_t i = 0; i < loggers.size(); ++i) {
                outcome.loggers[i].clockAfter = loggers[i]->clockReading();
                outcome.loggers[i].pluggedAtEnd = loggers[i]->pluggedIn();
            }
            usb.disconnectDevices();
        }
        outcome.printed = printed.str();
        for (std::size_t i = 0; i < loggers.size(); ++i) {
            LoggerOutcome& o = outcome.loggers[i];
            o.after = snapshotOf(*loggers[i]);
            for (unsigned command = 0; command < o.requests.size(); ++command)
                o.requests[command] = loggers[i]->requestsTaken(static_cast<std::uint8_t>(command));
            o.streams = loggers[i]->streamsStarted();
            o.hostBytes = loggers[i]->hostBytesHeard();
            o.faultsLeft = loggers[i]->faults();
            o.parametersAfter = loggers[i]->recordingParameters();
            o.clockSets = loggers[i]->clockSets();
            if (const auto view = views.find(o.serial); view != views.end())
                o.host = view->second;
            const auto line = std::find_if(said.begin(), said.end(),
                                           [&](const DeviceRoad::Outcome& s) { return s.name == o.serial; });
            if (line != said.end()) {
                o.cameThrough = line->cameThrough;
                o.summary = line->text;
            } else {
                o.summary = said.empty() ? "no last line: the road ended before it" : "not among the road's loggers";
            }
        }
        for (std::size_t call = 0; call < outcome.calls.size(); ++call)
            outcome.calls[call] = machine.bus().callCount(static_cast<ftdi::emu::DriverCall>(call));
    }
    if (afterRoad)
        afterRoad(folder);
    collectFiles(folder, outcome);
    outcome.setupRows = readSetupRows(folder);
    if (observer)
        for (const log::LogMessage& message : observer->messages())
            outcome.log.push_back(logLine(message));
    return outcome;
}

}  // namespace kiv::tools::sim
