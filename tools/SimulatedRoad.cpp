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
#include "connect/DataSources/DownloadLog.h"
#include "connect/DataSources/KivUsbManager.h"
#include "connect/DataSources/KnownRecordings.h"
#include "connect/DataSources/ProgrammingManager.h"
#include "connect/DataSources/RecordingSetupLog.h"
#include "core/parse/DateTime.h"
#include "core/parse/DatxHeader.h"
#include "emulation/EmulatedMachine.h"
#include "emulation/emulator/LoggerEmulator.h"
#include "emulation/emulator/LoggerProtocol.h"
#include "emulation/emulator/SignalScript.h"
#include "platform/clock/Clock.h"
#include "tools/DeviceRoad.h"
#include "tools/RoadTruth.h"
#include "tools/SeededDraws.h"

namespace kiv::tools::sim {

namespace {

using emulator::LoggerFamily;
using emulator::Posture;

constexpr std::uint64_t kRoadStream = 0x526F616444726177ull;
// The batteries are drawn apart from the rest of the road, so that a seed keeps the loggers and
// recordings it was known by before they were drawn.
constexpr std::uint64_t kBatteryStream = 0x4261747465727921ull;
// The variants too, so that a road keeps its loggers, recordings and batteries.
constexpr std::uint64_t kVariantStream = 0x56617269616E7421ull;
// And the roads after the first.
constexpr std::uint64_t kLaterStream = 0x4C61746572526F61ull;
// And what the loggers that take their samples at a rate of their own count their LED flashes by.
constexpr std::uint64_t kFlashBasisStream = 0x466C617368426173ull;
// The behaviours drawn beside a logger's first, and whether a logger is still recording as it is
// plugged in on a later road: each apart, so that a seed keeps everything it drew before them.
constexpr std::uint64_t kMoreBehavioursStream = 0x4D6F726557617973ull;
constexpr std::uint64_t kStillRecordingStream = 0x5374696C6C526563ull;
// The stop reason of a recording that stopped because the memory was full.
constexpr std::uint8_t kMemoryFull = 0;
// The fastest rate a logger set up by the program may record at: its later recordings are kept
// as short as the first ones.
constexpr std::uint8_t kFastestRate = 100;
// The road's one thread only ever waits on the clock; the grace only matters to a second one.
constexpr std::chrono::milliseconds kIdleGrace{200};
// What a driver poll costs in virtual time: coarser than the default, so that a road waiting 30 s
// for a stalled stream polls its way there in less real time, and still far shorter than a sector
// takes on the line.
constexpr std::chrono::microseconds kPollCost{100};
constexpr unsigned kDockSlots = 8;
// How often a road connects again when the number of its loggers changed as it connected them.
constexpr int kConnectAgain = 2;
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
// From this firmware on an MK4Plus interleaves its magnetometer, and takes its samples at 20 Hz.
constexpr int kMagnetometerFirmware = 960;
constexpr std::uint8_t kMagnetometerRate = 20;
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

// The script's first `seconds`.
emulator::SignalScript firstSecondsOf(const emulator::SignalScript& script, double seconds)
{
    emulator::SignalScript first;
    for (const emulator::SignalSegment& segment : script.segments()) {
        const double taken = std::min(segment.seconds, seconds);
        if (taken <= 0)
            break;
        if (segment.kind == emulator::SignalSegment::Kind::Still)
            first.still(taken, segment.posture);
        else
            first.move(taken, segment.posture, segment.amplitudeG, segment.frequencyHz, segment.noiseG);
        seconds -= taken;
    }
    return first;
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
    const std::uint8_t recordedRate = rateOfItsOwn(logger).value_or(logger.parameters.rateHz);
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

// How long the program waits for the reply to each command a logger may be slow to answer, in
// milliseconds: the shortest wait of any step that asks it.
struct ReplyLimit {
    std::uint8_t command;
    std::int64_t ms;
};
constexpr std::array<ReplyLimit, 16> kReplyLimits{{
    {'a', 10000}, {'v', 6000}, {'n', 6000}, {'r', 6000}, {'l', 6000}, {'H', 6000}, {'m', 6000},
    {'x', 10000}, {'j', 10000}, {'z', 10000}, {'i', 10000},
    // Asked again as the logger is set up, which waits less.
    {'u', 3000}, {'t', 3000}, {'g', 3000}, {'o', 1000},
    // The echoes of the set-up.
    {'w', 1000},
}};
constexpr std::int64_t kStartBlockEchoMs = 1000;
constexpr std::uint8_t kWriteStartBlock = 'p';
// Memory sizes a logger is made with, in sectors.
constexpr std::array<std::uint32_t, 3> kMemorySectors{131072, 524288, 1048576};
// The fewest sectors of a memory that ends at its first recording's stop sector.
constexpr std::uint32_t kFewestMemorySectors = 20;
// The highest battery reading a reply can carry.
constexpr int kHighestBatteryReading = 209;
constexpr int kMostHonestWander = 6;

// How often drawBehaviour takes each of its ways.
constexpr std::array<double, 9> kBehaviourWeights{15, 10, 25, 20, 10, 10, 10, 5, 5};

// One way in which the logger goes where its protocol leaves it a choice (`which` of them, by
// kBehaviourWeights).
void drawBehaviour(SeededDraws& draws, LoggerDraw& logger, std::size_t which)
{
    emulator::LoggerVariant& v = logger.variant;
    switch (which) {
    case 0: v.setUpCount = emulator::LoggerVariant::SetUpCount::AtBlockWrite; break;
    case 1: v.setUpCount = emulator::LoggerVariant::SetUpCount::Never; break;
    case 2: {
        // An older recording, longer than the one it holds now, lies past its stop sector.
        v.setUpErasesMemory = false;
        emulator::RecordingSpec older;
        const double seconds = std::floor(std::max(logger.seconds, 10 * kMinute) * draws.uniform(1.2, 4.0));
        older.script = drawScript(draws, RecordingKind::Still, seconds);
        older.seed = draws.next();
        logger.olderRecording = older;
        break;
    }
    case 3: {
        // Slow, each reply whole within its command's time limit.
        const double share = draws.uniform(0.1, 0.85);
        for (const ReplyLimit& limit : kReplyLimits)
            v.replyTimes[limit.command] =
                std::chrono::milliseconds(static_cast<std::int64_t>(share * static_cast<double>(limit.ms)));
        v.replyTimes[kWriteStartBlock] =
            std::chrono::milliseconds(static_cast<std::int64_t>(share * static_cast<double>(kStartBlockEchoMs)));
        break;
    }
    case 4: {
        // A battery that wanders as far as a connected one honestly may.
        if (logger.health == BatteryHealth::NotConnected)
            return;
        const int most = std::min(kMostHonestWander, kHighestBatteryReading - logger.battery);
        logger.batteryWander = static_cast<std::uint8_t>(std::max(0, most));
        break;
    }
    case 5: logger.recording = true; break;
    case 7: v.setUpAddsHistoryEntry = false; break;
    case 8: v.setUpClearsLastSector = false; break;
    default: v.memorySectors = kMemorySectors[draws.below(kMemorySectors.size())]; break;
    }
}

// What a logger that takes its samples at a rate of its own, whatever its rate byte says, counts
// its LED flashes and its programmed length by: half the time its samples.
void drawFlashBasis(SeededDraws& draws, LoggerDraw& logger)
{
    if (!rateOfItsOwn(logger))
        return;
    logger.variant.flashBasis =
        draws.chance(0.5) ? emulator::LoggerVariant::FlashBasis::Samples : emulator::LoggerVariant::FlashBasis::RateByte;
}

// One way, now and then, in which the logger goes where its protocol leaves it a choice.
void drawVariant(SeededDraws& draws, LoggerDraw& logger)
{
    if (!draws.chance(0.5))
        return;
    drawBehaviour(draws, logger, draws.weighted(kBehaviourWeights));
}

// The ways drawn beside drawVariant's, each now and then: one more of drawVariant's ways, a
// memory that ends at the stop sector of the recording it holds (the recording filled it, or it
// is of just that size; past its end it sends nothing, or the sector as many before), a set-up's
// history entry added as its block or its start block is written, and a start shown as soon as
// it is written. A memory that sends nothing past its end proves that a recording is whole once
// its sectors up to the stop sector have come (tools/guards/full-memory.patch takes that rule out).
void drawMoreBehaviours(SeededDraws& draws, LoggerDraw& logger)
{
    emulator::LoggerVariant& v = logger.variant;
    if (draws.chance(0.25))
        drawBehaviour(draws, logger, draws.weighted(kBehaviourWeights));
    if (draws.chance(0.1)) {
        logger.memoryEndsAtStop = true;
        v.memorySectors.reset();
        v.pastTheEnd = draws.chance(0.6) ? emulator::LoggerVariant::PastTheEnd::NothingSent
                                         : emulator::LoggerVariant::PastTheEnd::Wraps;
        if (!logger.spec.badStop && draws.chance(0.6)) {
            logger.spec.stopReason = kMemoryFull;
            const double programmed = std::floor(logger.seconds * draws.uniform(1.5, 10.0));
            logger.spec.programmedSeconds = static_cast<std::uint32_t>(std::max(programmed, logger.seconds + 1));
        }
    }
    if (draws.chance(0.15))
        v.historyEntryAt = draws.chance(0.5) ? emulator::LoggerVariant::HistoryEntryAt::BlockWrite
                                             : emulator::LoggerVariant::HistoryEntryAt::StartBlockWrite;
    if (draws.chance(0.12))
        v.startShownOnceWritten = true;
}

// What a logger set up on one road has recorded by the next: mostly a recording of every kind,
// longer or shorter than the one before; now and then nothing yet.
std::optional<LaterRecording> drawLaterRecording(SeededDraws& draws)
{
    if (!draws.chance(0.8))
        return std::nullopt;
    LaterRecording later;
    later.kind = static_cast<RecordingKind>(draws.weighted({30, 35, 35}));
    later.seconds = later.kind == RecordingKind::Still ? drawStillSeconds(draws) : drawMovingSeconds(draws, kFastestRate);
    emulator::RecordingSpec& spec = later.spec;
    spec.script = drawScript(draws, later.kind, later.seconds);
    spec.seed = draws.next();
    spec.startOffsetSeconds = draws.chance(0.5) ? 60 : static_cast<std::uint32_t>(draws.between(1, 7200));
    spec.startMode = static_cast<std::uint8_t>(draws.weighted({1, 8, 1}));
    spec.unwrittenSectorByte = draws.chance(0.5) ? 0x00 : 0xFF;
    switch (draws.weighted({85, 7, 8})) {
    case 1: spec.badStop = true; break;
    case 2:
        spec.programmedSeconds = static_cast<std::uint32_t>(later.seconds * draws.uniform(1.5, 10.0));
        spec.stopReason = 2;
        break;
    default: break;
    }
    return later;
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
                            s.startBlock, s.serialWriteBack};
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

// "RUN1-MK140100 204at ...": the serial stands first or after a dash, and a space follows it. The
// file code before it is the logger's own text, and may hold spaces and dashes itself.
bool namesSerial(const std::string& name, const std::string& serial)
{
    return name.starts_with(serial + ' ') || name.find('-' + serial + ' ') != std::string::npos;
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
        view.batteryReadings = d.batteryTestReadings;
        view.setUpUnconfirmed = d.setUpUnconfirmed;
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

// A row of more fields than `titles`: the logs write their texts as they are, and a recording's
// file code, which the line may have garbled into anything, may hold the separator. Where the
// fields beyond the titles' share out alike among the columns that hold the file code (`codes`,
// each as its own text or within a file name), those columns take them back; else the row is
// left as it was, and read as no row.
std::vector<std::string> joinFileCodes(std::vector<std::string> fields, const std::vector<std::string>& titles,
                                       const std::vector<std::string>& codes)
{
    if (fields.size() <= titles.size() || codes.empty() || (fields.size() - titles.size()) % codes.size() != 0)
        return fields;
    const std::size_t each = (fields.size() - titles.size()) / codes.size();
    std::vector<std::string> joined;
    std::size_t at = 0;
    for (const std::string& title : titles) {
        std::string field = fields[at++];
        if (std::find(codes.begin(), codes.end(), title) != codes.end())
            for (std::size_t n = 0; n < each; ++n)
                field += ";" + fields[at++];
        joined.push_back(std::move(field));
    }
    return joined;
}

// The rows of the CSV logs of `prefix` in the folder, in the order of their file names, each
// with the titles of its columns; the title rows left out. `codes` names the columns that hold a
// recording's file code.
class CsvRows {
public:
    CsvRows(const std::filesystem::path& folder, const char* prefix, std::vector<std::string> titles,
            const std::vector<std::string>& codes = {})
        : titles_(std::move(titles))
    {
        std::vector<std::filesystem::path> paths;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().filename().string().rfind(prefix, 0) == 0)
                paths.push_back(entry.path());
        std::sort(paths.begin(), paths.end());
        for (const std::filesystem::path& path : paths) {
            std::ifstream in(path);
            for (std::string line; std::getline(in, line);) {
                std::vector<std::string> fields = splitRow(line);
                // A row whose last field is empty ends with its separator.
                if (!line.empty() && line.back() == ';')
                    fields.emplace_back();
                fields = joinFileCodes(std::move(fields), titles_, codes);
                if (fields.size() == titles_.size() && fields != titles_)
                    rows_.push_back(std::move(fields));
            }
        }
    }
    std::size_t size() const { return rows_.size(); }
    const std::string& at(std::size_t row, const char* title) const
    {
        const auto column = static_cast<std::size_t>(std::find(titles_.begin(), titles_.end(), title) - titles_.begin());
        return rows_.at(row).at(column);
    }

private:
    std::vector<std::string> titles_;
    std::vector<std::vector<std::string>> rows_;
};

// The rows of the set-up logs in the folder.
std::vector<SetupRow> readSetupRows(const std::filesystem::path& folder)
{
    std::vector<SetupRow> rows;
    const CsvRows csv(folder, RecordingSetupLog::kFilePrefix, RecordingSetupLog::columnTitles());
    for (std::size_t i = 0; i < csv.size(); ++i) {
        SetupRow row;
        row.serial = csv.at(i, "Serial Number");
        row.result = csv.at(i, "Result");
        row.fileCode = csv.at(i, "File code");
        row.startCondition = csv.at(i, "Start condition");
        row.rateHz = numberOr(csv.at(i, "Sampling frequency (Hz)"), -1);
        row.bits = numberOr(csv.at(i, "Bit Resolution"), -1);
        row.sensitivity = csv.at(i, "Sensitivity");
        rows.push_back(std::move(row));
    }
    return rows;
}

// The rows of the download logs in the folder.
std::vector<DownloadRow> readDownloadRows(const std::filesystem::path& folder)
{
    std::vector<DownloadRow> rows;
    const CsvRows csv(folder, DownloadLog::kFilePrefix, DownloadLog::columnTitles(), {"Filename", "File code"});
    for (std::size_t i = 0; i < csv.size(); ++i) {
        DownloadRow row;
        row.serial = csv.at(i, "Serial Number");
        row.result = csv.at(i, "Result");
        row.fileName = csv.at(i, "Filename");
        row.fileSize = csv.at(i, "Filesize");
        row.startTime = csv.at(i, "Start time");
        row.startSector = csv.at(i, "Start sector");
        row.stopSector = csv.at(i, "Stop sector");
        rows.push_back(std::move(row));
    }
    return rows;
}

// The ".datx" files the road wrote: those not among `before`, or other than they were.
void collectFiles(const std::filesystem::path& folder, const std::map<std::string, std::vector<std::uint8_t>>& before,
                  RoadOutcome& outcome)
{
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".datx")
            paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    for (const std::filesystem::path& path : paths) {
        SavedFile file{path.stem().string(), readBytes(path), path};
        if (const auto was = before.find(path.filename().string()); was != before.end() && was->second == file.bytes)
            continue;
        const auto owner = std::find_if(outcome.loggers.begin(), outcome.loggers.end(),
                                        [&](const LoggerOutcome& l) { return namesSerial(file.name, l.serial); });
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

bool LoggerDraw::varies() const
{
    return variant.setUpCount != emulator::LoggerVariant::SetUpCount::AtCommit || !variant.setUpErasesMemory ||
        variant.memorySectors || memoryEndsAtStop || !variant.replyTimes.empty() || recording ||
        !variant.setUpAddsHistoryEntry || variant.historyEntryAt != emulator::LoggerVariant::HistoryEntryAt::Commit ||
        variant.startShownOnceWritten || !variant.setUpClearsLastSector ||
        variant.flashBasis != emulator::LoggerVariant::FlashBasis::RateByte ||
        (health != BatteryHealth::NotConnected && batteryWander > 2);
}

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
    SeededDraws variants(seed, kVariantStream);
    for (LoggerDraw& logger : road.loggers)
        drawVariant(variants, logger);
    SeededDraws flashBases(seed, kFlashBasisStream);
    for (LoggerDraw& logger : road.loggers)
        drawFlashBasis(flashBases, logger);
    SeededDraws more(seed, kMoreBehavioursStream);
    for (LoggerDraw& logger : road.loggers)
        drawMoreBehaviours(more, logger);
    // Two or three roads.
    SeededDraws later(seed, kLaterStream);
    road.later.resize(static_cast<std::size_t>(later.between(1, 2)));
    for (auto& recordings : road.later)
        for (std::size_t i = 0; i < road.loggers.size(); ++i)
            recordings.push_back(drawLaterRecording(later));
    SeededDraws stillRecording(seed, kStillRecordingStream);
    for (auto& recordings : road.later)
        for (auto& recording : recordings)
            if (recording && stillRecording.chance(0.06))
                recording->recording = true;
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

std::optional<std::uint8_t> rateOfItsOwn(const LoggerDraw& logger)
{
    if (logger.family == LoggerFamily::MK4Plus && logger.firmware >= kMagnetometerFirmware)
        return kMagnetometerRate;
    return std::nullopt;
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
    switch (logger.variant.setUpCount) {
    case emulator::LoggerVariant::SetUpCount::AtCommit: break;
    case emulator::LoggerVariant::SetUpCount::AtBlockWrite: out << ", counts a set-up as its block is written"; break;
    case emulator::LoggerVariant::SetUpCount::Never: out << ", never counts a set-up"; break;
    }
    if (!logger.variant.setUpAddsHistoryEntry)
        out << ", adds nothing to its set-up history";
    else if (logger.variant.historyEntryAt == emulator::LoggerVariant::HistoryEntryAt::BlockWrite)
        out << ", adds its set-up history entry as its block is written";
    else if (logger.variant.historyEntryAt == emulator::LoggerVariant::HistoryEntryAt::StartBlockWrite)
        out << ", adds its set-up history entry as its start block is written";
    if (logger.variant.startShownOnceWritten)
        out << ", shows a start as soon as it is written";
    if (!logger.variant.setUpClearsLastSector)
        out << ", tells its recording's offsets after a set-up";
    if (logger.variant.flashBasis == emulator::LoggerVariant::FlashBasis::Samples)
        out << ", counts its LED flashes by its samples";
    if (logger.olderRecording)
        out << ", an older recording of " << logger.olderRecording->script.totalSeconds() / Hour
            << " h past its stop sector";
    if (logger.variant.memorySectors)
        out << ", memory of " << *logger.variant.memorySectors << " sectors";
    if (logger.memoryEndsAtStop)
        out << ", its memory ending at its first recording's stop sector ("
            << (logger.variant.pastTheEnd == emulator::LoggerVariant::PastTheEnd::NothingSent ? "nothing" : "wrapping")
            << " past it)";
    if (!logger.variant.replyTimes.empty())
        out << ", slow (its battery reply after "
            << std::chrono::duration_cast<std::chrono::milliseconds>(logger.variant.replyTimes.at('r')).count()
            << " ms)";
    if (logger.recording)
        out << ", recording as it is plugged in";
    if (logger.health != BatteryHealth::NotConnected && logger.batteryWander > 0)
        out << ", battery wandering by " << int{logger.batteryWander};
    switch (logger.health) {
    case BatteryHealth::Good: break;
    case BatteryHealth::Low: out << ", battery low (" << int{logger.battery} << ")"; break;
    case BatteryHealth::NotConnected:
        out << ", battery not connected (" << int{logger.battery} << " +/- " << int{logger.batteryWander} << ")";
        break;
    }
    return out.str();
}

namespace {

// What the program wrote into the folder before a road: the files of the road are those that
// were not there, or are not as they were; the rows of its logs those after as many as there were.
struct FolderBefore {
    std::map<std::string, std::vector<std::uint8_t>> files;
    std::size_t setupRows = 0;
    std::size_t downloadRows = 0;
};

FolderBefore lookAt(const std::filesystem::path& folder)
{
    FolderBefore before;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".datx")
            before.files[entry.path().filename().string()] = readBytes(entry.path());
    before.setupRows = readSetupRows(folder).size();
    before.downloadRows = readDownloadRows(folder).size();
    return before;
}

template <class Row>
std::vector<Row> rowsAfter(std::vector<Row> rows, std::size_t before)
{
    rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(std::min(before, rows.size())));
    return rows;
}

// Where a logger of the road sits: its hub and port.
using Place = std::pair<usb::EmulatedUsbTree::HubId, unsigned>;

// What the driver calls that a fault waits for may still find once their road has ended: nothing.
struct RoadHooks {
    RoadOutcome* outcome = nullptr;
    DeviceRoad* deviceRoad = nullptr;
};

// The folder a computer's program keeps its files and logs in: the first computer's is the
// sequence's own, each other's a folder of its own within it.
std::filesystem::path folderOf(const std::filesystem::path& folder, unsigned computer)
{
    return computer == 0 ? folder : folder / ("computer" + std::to_string(computer));
}

// What another program that shares the device-log folder notes: a recording of a logger of its
// own, of other serials than the road's.
DatxHeader otherProgramsRecording(std::size_t note)
{
    DatxHeader header;
    header.timeBaseSeconds = 100'000 + static_cast<std::uint32_t>(note);
    header.startOffsetSeconds = 60;
    header.stopOffsetSeconds = 3600;
    header.stopSector = 40 + static_cast<std::uint32_t>(note);
    header.sampleRate = 20;
    header.bitResolution = 10;
    header.rangeCode = 1;
    return header;
}

std::string otherProgramsSerial(std::size_t note) { return "MK7" + std::to_string(90'000 + note); }

// Another program on the road's device-log folder, which notes its own loggers' recordings.
class OtherProgram {
public:
    explicit OtherProgram(std::filesystem::path folder) : folder_(std::move(folder)) { known_.setFolder(folder_.string()); }

    // Stores one more note; the program knows which of its notes were stored.
    void note()
    {
        const std::size_t n = notes_++;
        if (known_.remember(otherProgramsSerial(n), otherProgramsRecording(n)))
            stored_.push_back(n);
    }

    // The notes it stored that the file no longer holds as they were stored, as a program started
    // now reads it.
    std::vector<std::string> notesLost() const
    {
        KnownRecordings now;
        now.setFolder(folder_.string());
        std::vector<std::string> lost;
        for (const std::size_t n : stored_) {
            const DatxHeader header = otherProgramsRecording(n);
            const std::optional<KnownRecordings::Entry> entry = now.entryOf(otherProgramsSerial(n));
            if (!entry || entry->identity != KnownRecordings::identityOf(header) ||
                entry->description != KnownRecordings::descriptionOf(header))
                lost.push_back(otherProgramsSerial(n));
        }
        return lost;
    }

private:
    std::filesystem::path folder_;
    KnownRecordings known_;
    std::size_t notes_ = 0;
    std::vector<std::size_t> stored_;
};

}  // namespace

struct RoadSequence::State {
    State(const RoadDraw& draw, std::filesystem::path folder, bool keepLog, RoadRecordings* recordings)
        : road(draw), folder(std::move(folder)), keepLog(keepLog), recordings(recordings), machine(kIdleGrace),
          pcClock(draw)
    {
        std::filesystem::create_directories(this->folder);
        machine.bus().setPollCost(kPollCost);
        for (std::size_t i = 0; i < road.loggers.size(); ++i) {
            loggers.push_back(&makeLogger(road.loggers[i]));
            recordedWith.push_back(loggers.back()->recordingParameters());
            recordedBlock.push_back(loggers.back()->state().parameters);
        }
        blockWrittenOn.resize(loggers.size());
        usb::EmulatedUsbTree& tree = machine.tree();
        const auto root = tree.addRootHub(1, kRootPorts);
        if (road.dock()) {
            const auto dock = tree.addDock(root, kDockPort, "DOCK-0001", kDockSlots);
            for (std::size_t i = 0; i < road.loggers.size(); ++i)
                places.emplace_back(dock, static_cast<unsigned>(i + 1));
            // The slots a swap may plug a logger into.
            for (unsigned slot = static_cast<unsigned>(road.loggers.size()) + 1; slot <= kDockSlots; ++slot)
                spareSlots.emplace_back(dock, slot);
        } else {
            places.emplace_back(root, 1u);
            for (unsigned port = 2; port <= kRootPorts; ++port)
                spareSlots.emplace_back(root, port);
        }
    }

    emulator::LoggerEmulator& makeLogger(const LoggerDraw& draw)
    {
        emulator::LoggerEmulator& logger = machine.addLogger(draw.family, draw.serialLow);
        logger.setFirmwareVersion(draw.firmware);
        logger.setRecordingParameters(draw.parameters);
        logger.state().battery = draw.battery;
        logger.state().batteryJitter = draw.batteryWander;
        logger.state().batteryDisconnected = draw.health == BatteryHealth::NotConnected;
        logger.setFreshClock(road.clockSeconds);
        logger.variant() = draw.variant;
        if (draw.olderRecording)
            logger.variant().olderRecording = logger.recordingOf(*draw.olderRecording);
        logger.state().activelyRecording = draw.recording;
        return logger;
    }

    // The recording `spec` as `logger` makes it, made once for the twin and the faulty road.
    RoadRecordings::Made recordingOf(emulator::LoggerEmulator& logger, std::size_t index,
                                     const emulator::RecordingSpec& spec)
    {
        if (!recordings)
            return madeIn(logger, spec);
        const RoadRecordings::Key key{roadsRun, index, logger.recordingParameters()};
        const auto known = std::find_if(recordings->made.begin(), recordings->made.end(),
                                        [&key](const auto& made) { return made.first == key; });
        if (known != recordings->made.end())
            return known->second;
        return recordings->made.emplace_back(key, madeIn(logger, spec)).second;
    }

    // The recording `spec` as the logger's memory holds it: one that runs past the memory's end
    // stops where the memory is full, with the samples its sectors take.
    static RoadRecordings::Made madeIn(emulator::LoggerEmulator& logger, const emulator::RecordingSpec& spec)
    {
        RoadRecordings::Made made{spec, logger.recordingOf(spec)};
        const std::optional<std::uint32_t> sectors = logger.variant().memorySectors;
        if (!sectors || made.memory->sectorCount() <= *sectors)
            return made;
        const double rateHz = made.memory->signal().format().rateHz;
        double seconds = std::floor(made.memory->firstSampleOf(*sectors) / rateHz);
        made.spec.programmedSeconds = spec.programmedSeconds.value_or(static_cast<std::uint32_t>(spec.script.totalSeconds()));
        if (!spec.badStop)
            made.spec.stopReason = kMemoryFull;
        do {
            made.spec.script = firstSecondsOf(spec.script, seconds);
            made.memory = logger.recordingOf(made.spec);
            seconds = std::floor(seconds * 0.95);
        } while (made.memory->sectorCount() > *sectors && seconds >= 1);
        return made;
    }

    // Before a road after the first: each logger set up on the road before has recorded anew, as
    // drawn, and may still be recording; one that was recording has stopped.
    void recordBetweenRoads()
    {
        const std::vector<std::optional<LaterRecording>>& later = road.later.at(roadsRun - 1);
        for (std::size_t i = 0; i < loggers.size(); ++i) {
            emulator::LoggerEmulator& logger = *loggers[i];
            logger.state().activelyRecording = false;
            if (!setUpOnLastRoad.at(i) || !later.at(i))
                continue;
            const RoadRecordings::Made made = recordingOf(logger, i, later[i]->spec);
            logger.loadRecording(made.spec, made.memory);
            logger.state().activelyRecording = later[i]->recording;
            recordedWith.at(i) = logger.recordingParameters();
            recordedBlock.at(i) = logger.state().parameters;
        }
    }

    // The first recordings; a memory that ends at its stop sector is made to end there, but for
    // one of a few sectors, whose memory is of the fewest sectors drawn.
    void recordTheFirst()
    {
        for (std::size_t i = 0; i < loggers.size(); ++i) {
            emulator::LoggerEmulator& logger = *loggers[i];
            const RoadRecordings::Made made = recordingOf(logger, i, road.loggers[i].spec);
            logger.loadRecording(made.spec, made.memory);
            if (road.loggers[i].memoryEndsAtStop)
                logger.variant().memorySectors = std::max(made.memory->sectorCount(), kFewestMemorySectors);
        }
    }

    LoggerOutcome outcomeBefore(emulator::LoggerEmulator& logger, const LoggerDraw& drawn, std::size_t index)
    {
        LoggerOutcome o;
        o.draw = drawn;
        o.serial = serialOf(drawn);
        o.spare = index >= road.loggers.size();
        // The recording's parameters: those the logger recorded with, whatever its parameter
        // block has been told since.
        o.draw.parameters = index < recordedWith.size() ? recordedWith[index] : logger.recordingParameters();
        o.recordedBlock = index < recordedBlock.size() ? recordedBlock[index] : logger.state().parameters;
        o.draw.recording = logger.state().activelyRecording;
        if (roadsRun > 0 && !o.spare) {
            const std::optional<LaterRecording>& later = road.later.at(roadsRun - 1).at(index);
            if (setUpOnLastRoad.at(index) && later) {
                o.draw.kind = later->kind;
                o.draw.seconds = later->seconds;
                o.draw.spec = later->spec;
            }
        }
        o.before = snapshotOf(logger);
        o.parametersBefore = logger.recordingParameters();
        o.setupHistory = logger.state().setupHistory.area();
        if (const auto& recording = logger.state().recording) {
            o.memory = recording->memory;
            o.sectors = recording->memory->sectorCount();
            // None past the end of a memory that sends nothing there.
            const emulator::LoggerVariant& variant = logger.variant();
            const bool nothingPastTheEnd = variant.memorySectors &&
                variant.pastTheEnd == emulator::LoggerVariant::PastTheEnd::NothingSent;
            for (std::uint32_t n = 0; n < kSectorsPastTheStopKept; ++n)
                if (!nothingPastTheEnd || o.sectors + n < *variant.memorySectors)
                    o.pastTheStop.push_back(logger.sectorSent(o.sectors + n));
            o.draw.spec = recording->spec;
            o.recordingStartSeconds = static_cast<std::uint32_t>(
                (std::uint64_t{recording->timeBaseSeconds} + recording->spec.startOffsetSeconds) %
                emulator::protocol::kClockPeriodSeconds);
        }
        o.badStopped = o.memory && o.draw.spec.badStop;
        // In the order the recording's record carries them.
        const std::array<std::uint8_t, 5> digits = logger.identity().serialDigitBytes();
        o.serialWriteBack = {digits[0], digits[2], digits[3], digits[4], digits[1]};
        return o;
    }

    RoadOutcome next(const RoadFaults* faults, const AfterRoad& afterRoad);

    const RoadDraw& road;
    std::filesystem::path folder;
    bool keepLog;
    RoadRecordings* recordings;
    emulation::EmulatedMachine machine;
    RoadPcClock pcClock;
    std::vector<emulator::LoggerEmulator*> loggers;
    std::vector<Place> places;
    std::vector<Place> spareSlots;
    std::vector<bool> setUpOnLastRoad;
    // The parameters each logger recorded what it holds with.
    std::vector<emulator::RecordingParameters> recordedWith;
    std::vector<emulator::ParameterBlock::Bytes> recordedBlock;
    std::size_t roadsRun = 0;
    // What the cloud holds: the files it took, by serial.
    std::vector<std::pair<std::string, EarlierCopy>> cloud;
    // What the roads filed, on every computer, by serial.
    std::vector<std::pair<std::string, EarlierCopy>> filed;
    // The computer on which a set-up that did not end wrote the block each logger holds; none when
    // the block is the one it recorded with.
    std::vector<std::optional<unsigned>> blockWrittenOn;
};

RoadOutcome RoadSequence::State::next(const RoadFaults* faults, const AfterRoad& afterRoad)
{
    if (roadsRun > 0)
        recordBetweenRoads();
    else
        recordTheFirst();
    const unsigned computer = faults ? faults->computer : 0;
    const std::filesystem::path here = folderOf(folder, computer);
    std::filesystem::create_directories(here);
    const FolderBefore folderBefore = lookAt(here);
    KnownRecordings notesHere;
    notesHere.setFolder(here.string());
    RoadOutcome outcome;
    std::optional<log::ScopedObserver> observer;
    if (keepLog)
        observer.emplace();
    std::vector<emulator::LoggerEmulator*> onRoad = loggers;
    std::vector<LoggerDraw> draws = road.loggers;
    if (faults && faults->spare) {
        onRoad.push_back(&makeLogger(*faults->spare));
        onRoad.back()->loadRecording(faults->spare->spec);
        draws.push_back(*faults->spare);
    }
    // What each logger had counted before the road: a road's counts are its own.
    struct Counts {
        std::array<std::uint32_t, 256> requests{};
        std::uint32_t streams = 0, hostBytes = 0, clockSets = 0;
    };
    std::vector<Counts> countsBefore(onRoad.size());
    for (std::size_t i = 0; i < onRoad.size(); ++i) {
        emulator::LoggerEmulator& logger = *onRoad[i];
        Counts& c = countsBefore[i];
        for (unsigned command = 0; command < c.requests.size(); ++command)
            c.requests[command] = logger.requestsTaken(static_cast<std::uint8_t>(command));
        c.streams = logger.streamsStarted();
        c.hostBytes = logger.hostBytesHeard();
        c.clockSets = logger.clockSets();
        logger.faults() = {};
        bool outcomeHostGarbled = false;
        if (faults && i < road.loggers.size()) {
            emulator::LoggerFaults f = faults->loggers.at(i);
            // Counted from the road's start.
            for (auto& byte : f.hostBytes)
                byte.at += c.hostBytes;
            for (auto& noise : f.noiseAfterRequests)
                noise.request += c.requests[noise.command];
            logger.faults() = f;
            outcomeHostGarbled = !f.hostBytes.empty() || f.blockByte.has_value();
        }
        const LoggerDraw& drawn = draws[i];
        logger.state().batteryJitter = drawn.batteryWander;
        if (faults && i < road.loggers.size() && faults->batteryJitter.at(i) > 0 &&
            drawn.health != BatteryHealth::NotConnected)
            logger.state().batteryJitter = std::max(drawn.batteryWander, faults->batteryJitter.at(i));
        outcome.loggers.push_back(outcomeBefore(logger, drawn, i));
        outcome.loggers.back().hostBytesGarbled = outcomeHostGarbled;
        LoggerOutcome& o = outcome.loggers.back();
        for (const auto& [serial, copy] : cloud)
            if (serial == o.serial)
                o.cloudBefore.push_back(copy);
        for (const auto& [serial, copy] : filed)
            if (serial == o.serial)
                o.filedBefore.push_back(copy);
        o.blockOfASetUpElsewhere = i < blockWrittenOn.size() && blockWrittenOn[i] && *blockWrittenOn[i] != computer &&
            o.before.holdsRecording && logger.state().parameters != recordedBlock.at(i);
        if (const std::optional<KnownRecordings::Entry> note = notesHere.entryOf(o.serial))
            o.notedHere = note->identity;
    }
    const std::size_t cloudBeforeTheRoad = cloud.size();
    std::array<std::uint64_t, ftdi::emu::kDriverCallCount> callsBefore{};
    for (std::size_t call = 0; call < callsBefore.size(); ++call)
        callsBefore[call] = machine.bus().callCount(static_cast<ftdi::emu::DriverCall>(call));

    usb::EmulatedUsbTree& tree = machine.tree();
    for (std::size_t i = 0; i < places.size(); ++i)
        tree.plugSerialPort(places[i].first, places[i].second, emulation::EmulatedMachine::portOf(*loggers[i]));
    const auto hooks = std::make_shared<RoadHooks>();
    hooks->outcome = &outcome;
    if (faults && faults->unplug) {
        const Place place = places.at(faults->unplug->logger);
        machine.bus().onCall(faults->unplug->call, faults->unplug->nth, [&tree, hooks, place](auto&) {
            if (!hooks->outcome)
                return;
            hooks->outcome->unplugged =
                tree.connection(place.first, place.second).value_or(usb::UsbPortConnection{}).deviceAttached;
            tree.removeDevice(place.first, place.second);
        });
    }
    if (faults && faults->swap) {
        const Swap& swap = *faults->swap;
        const Place place = places.at(swap.out);
        emulator::LoggerEmulator* in = swap.again ? loggers.at(swap.out) : onRoad.back();
        machine.bus().onCall(swap.outCall, swap.outNth, [&tree, hooks, place](auto&) {
            if (!hooks->outcome)
                return;
            hooks->outcome->swapped = true;
            tree.removeDevice(place.first, place.second);
        });
        machine.bus().onCall(swap.inCall, swap.inNth, [&tree, hooks, in, hub = place.first, inPort = swap.inPort](auto&) {
            if (!hooks->outcome)
                return;
            tree.removeDevice(hub, inPort);
            tree.plugSerialPort(hub, inPort, emulation::EmulatedMachine::portOf(*in));
        });
    }

    // A note that cannot be stored: a folder where the new copy of the file of known recordings goes.
    const std::filesystem::path noteInTheWay = here / (std::string(KnownRecordings::kFileName) + ".tmp");
    if (faults && faults->noteUnwritable)
        std::filesystem::create_directory(noteInTheWay);
    std::ostringstream printed;
    std::vector<DeviceRoad::Outcome> said;
    std::map<std::string, HostView> views;
    // The files a fault changes, as the program wrote them.
    std::map<std::string, std::vector<std::uint8_t>> writtenBytes;
    {
        const std::uint32_t pcClockBefore = pcClock.secondsSince2004();
        for (LoggerOutcome& o : outcome.loggers)
            o.pcClockBefore = pcClockBefore;
        KivUsbManager usb(KivUsbManager::JobBodies::Inline);
        usb.setDownloadFolder(here.string());
        usb.setDeviceLogFolder(here.string());
        DeviceRoad deviceRoad(usb, printed);
        hooks->deviceRoad = &deviceRoad;
        if (faults && faults->cancel)
            machine.bus().onCall(faults->cancel->call, faults->cancel->nth, [hooks](auto&) {
                if (!hooks->outcome || !hooks->deviceRoad)
                    return;
                hooks->outcome->cancelled = true;
                hooks->deviceRoad->cancel();
            });
        const std::optional<CloudFault> cloudFault = faults ? faults->cloud : std::nullopt;
        deviceRoad.setUpload([&](const std::string& serial, const std::vector<DeviceRoad::UploadFile>& files) {
            const auto logger = std::find_if(outcome.loggers.begin(), outcome.loggers.end(),
                                             [&serial](const LoggerOutcome& l) { return l.serial == serial; });
            const bool faulty = cloudFault && logger != outcome.loggers.end() &&
                static_cast<std::size_t>(logger - outcome.loggers.begin()) == cloudFault->logger &&
                cloudFault->kind != CloudFault::Kind::BytesChanged;
            if (logger != outcome.loggers.end())
                ++logger->uploads;
            DeviceRoad::UploadAnswer answer{true, true, "{\"ok\":true}"};
            if (faulty && cloudFault->kind == CloudFault::Kind::Error)
                return DeviceRoad::UploadAnswer{true, false, "server error"};
            // The cloud keeps what it took, whether or not its answer comes.
            for (const DeviceRoad::UploadFile& file : files) {
                SavedFile copy{file.name, file.bytes, {}};
                cloud.emplace_back(serial, EarlierCopy{copy, pcClockBefore, 0});
                outcome.cloud.emplace_back(serial, std::move(copy));
            }
            if (faulty && cloudFault->kind == CloudFault::Kind::NoAnswer)
                return DeviceRoad::UploadAnswer{};
            if (faulty && cloudFault->kind == CloudFault::Kind::EmptyBody)
                answer.body.clear();
            return answer;
        });
        std::vector<std::uint32_t> readsAfterDownload(onRoad.size(), 0);
        std::vector<bool> untouchedBySetUp(onRoad.size(), false);
        bool batteryTested = false;
        deviceRoad.setAfterJob([&](const std::string& job) {
            // A logger left to be read again has its file written by the job that reads it again.
            const bool downloadEnded = job == "download" || job == "download, reading again";
            if (downloadEnded && cloudFault && cloudFault->kind == CloudFault::Kind::BytesChanged &&
                cloudFault->logger < onRoad.size()) {
                // A byte of the logger's file changes on the disk before it is uploaded.
                LoggerOutcome& changed = outcome.loggers[cloudFault->logger];
                for (const auto& entry : std::filesystem::directory_iterator(here)) {
                    const std::string name = entry.path().stem().string();
                    if (entry.path().extension() != ".datx" || !namesSerial(name, changed.serial) ||
                        writtenBytes.contains(name))
                        continue;
                    const auto known = folderBefore.files.find(entry.path().filename().string());
                    std::vector<std::uint8_t> bytes = readBytes(entry.path());
                    if ((known != folderBefore.files.end() && known->second == bytes) || bytes.empty())
                        continue;
                    writtenBytes[name] = bytes;
                    bytes[bytes.size() - 1 - cloudFault->byte % bytes.size()] ^= 0x01;
                    std::ofstream(entry.path(), std::ios::binary | std::ios::trunc)
                        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
                    changed.changedFiles.push_back(name);
                }
            }
            const auto writesSoFar = [&] {
                return machine.bus().callCount(ftdi::emu::DriverCall::Write) -
                    callsBefore[static_cast<std::size_t>(ftdi::emu::DriverCall::Write)];
            };
            if (job.rfind("stage ", 0) == 0 && !batteryTested) {
                for (std::size_t i = 0; i < onRoad.size(); ++i)
                    outcome.loggers[i].batteryRequestsBeforeTheTest =
                        onRoad[i]->requestsTaken('r') - countsBefore[i].requests['r'];
                outcome.writesBeforeTheBatteryTest = writesSoFar();
            }
            if (job == "battery test" && !batteryTested)
                outcome.writesToTheBatteryTestEnd = writesSoFar();
            batteryTested = batteryTested || job == "battery test";
            // The set-up's reads of the parameter block follow the download that read the logger:
            // those read again are set up after the others, by a programming step of their own.
            if (job == "download") {
                for (std::size_t i = 0; i < onRoad.size(); ++i) {
                    outcome.loggers[i].parameterReadsBeforeSetUp =
                        onRoad[i]->requestsTaken('g') - countsBefore[i].requests['g'];
                    readsAfterDownload[i] = onRoad[i]->requestsTaken('g');
                }
            }
            if (job == "programming") {
                for (std::size_t i = 0; i < onRoad.size(); ++i)
                    untouchedBySetUp[i] = onRoad[i]->requestsTaken('g') == readsAfterDownload[i];
            }
            if (job == "download, reading again") {
                for (std::size_t i = 0; i < onRoad.size(); ++i)
                    if (untouchedBySetUp[i])
                        outcome.loggers[i].parameterReadsBeforeSetUp =
                            onRoad[i]->requestsTaken('g') - countsBefore[i].requests['g'];
            }
            if (job != "stage 0")
                return;
            for (std::size_t call = 0; call < outcome.stage0Calls.size(); ++call)
                outcome.stage0Calls[call] =
                    machine.bus().callCount(static_cast<ftdi::emu::DriverCall>(call)) - callsBefore[call];
        });
        // Another program on the same device-log folder: it reads the file of known recordings as it
        // starts, and stores its notes as the road goes on, between this program's reads and writes.
        std::shared_ptr<OtherProgram> other;
        if (faults && !faults->otherProgramNotes.empty()) {
            other = std::make_shared<OtherProgram>(here);
            for (const auto& [call, nth] : faults->otherProgramNotes)
                machine.bus().onCall(call, nth, [hooks, other](auto&) {
                    if (hooks->outcome)
                        other->note();
                });
        }
        deviceRoad.run();
        // A road whose loggers changed in number while it connected them starts again, as the
        // program's window does.
        for (int again = 0; again < kConnectAgain && deviceRoad.outcomes().empty() && !deviceRoad.cancelled(); ++again) {
            usb.disconnectDevices();
            deviceRoad.run();
        }
        said = deviceRoad.outcomes();
        views = hostViews(usb);
        outcome.pcClockAfter = pcClock.secondsSince2004();
        for (std::size_t i = 0; i < onRoad.size(); ++i) {
            outcome.loggers[i].pcClockAfter = outcome.pcClockAfter;
            outcome.loggers[i].clockAfter = onRoad[i]->clockReading();
            outcome.loggers[i].pluggedAtEnd = onRoad[i]->pluggedIn();
        }
        usb.disconnectDevices();
        hooks->deviceRoad = nullptr;
        if (other) {
            other->note();
            outcome.otherProgramNotesLost = other->notesLost();
        }
    }
    hooks->outcome = nullptr;
    for (std::size_t c = cloudBeforeTheRoad; c < cloud.size(); ++c)
        cloud[c].second.pcClockAfter = outcome.pcClockAfter;
    if (faults && faults->noteUnwritable) {
        std::error_code ec;
        std::filesystem::remove_all(noteInTheWay, ec);
    }
    // The loggers are pulled out: the next road plugs them in again.
    for (const Place& place : places)
        tree.removeDevice(place.first, place.second);
    for (const Place& place : spareSlots)
        tree.removeDevice(place.first, place.second);
    outcome.printed = printed.str();
    setUpOnLastRoad.assign(loggers.size(), false);
    for (std::size_t i = 0; i < onRoad.size(); ++i) {
        LoggerOutcome& o = outcome.loggers[i];
        emulator::LoggerEmulator& logger = *onRoad[i];
        const Counts& c = countsBefore[i];
        o.after = snapshotOf(logger);
        o.setupHistoryAfter = logger.state().setupHistory.area();
        for (unsigned command = 0; command < o.requests.size(); ++command)
            o.requests[command] = logger.requestsTaken(static_cast<std::uint8_t>(command)) - c.requests[command];
        o.streams = logger.streamsStarted() - c.streams;
        o.hostBytes = logger.hostBytesHeard() - c.hostBytes;
        for (const std::uint32_t at : logger.commitsHeardAt())
            if (at > c.hostBytes)
                o.commits.push_back(at - c.hostBytes);
        for (const std::uint32_t at : logger.parameterBlocksHeardAt())
            if (at > c.hostBytes)
                o.blockWrites.push_back(at - c.hostBytes);
        o.faultsLeft = logger.faults();
        o.parametersAfter = logger.recordingParameters();
        o.clockSets = logger.clockSets() - c.clockSets;
        o.batteryValuesSent = logger.batteryValuesSent();
        if (i < loggers.size()) {
            setUpOnLastRoad[i] = setUpToTheEnd(o);
            if (setUpToTheEnd(o))
                blockWrittenOn[i].reset();
            else if (o.after.parameters != o.before.parameters)
                blockWrittenOn[i] = computer;
        }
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
        outcome.calls[call] = machine.bus().callCount(static_cast<ftdi::emu::DriverCall>(call)) - callsBefore[call];
    if (afterRoad)
        afterRoad(here);
    collectFiles(here, folderBefore.files, outcome);
    // What lies on the disk is what a later road finds filed.
    for (const LoggerOutcome& logger : outcome.loggers)
        for (const SavedFile& file : logger.files)
            filed.emplace_back(logger.serial, EarlierCopy{file, logger.pcClockBefore, logger.pcClockAfter});
    for (LoggerOutcome& logger : outcome.loggers)
        for (SavedFile& file : logger.files)
            if (const auto written = writtenBytes.find(file.name); written != writtenBytes.end())
                file.bytes = written->second;
    outcome.setupRows = rowsAfter(readSetupRows(here), folderBefore.setupRows);
    outcome.downloadRows = rowsAfter(readDownloadRows(here), folderBefore.downloadRows);
    if (observer)
        for (const log::LogMessage& message : observer->messages())
            outcome.log.push_back(logLine(message));
    ++roadsRun;
    return outcome;
}

RoadSequence::RoadSequence(const RoadDraw& road, const std::filesystem::path& folder, bool keepLog,
                           RoadRecordings* recordings)
    : state_(std::make_unique<State>(road, folder, keepLog, recordings))
{
}

RoadSequence::~RoadSequence() = default;

RoadOutcome RoadSequence::next(const RoadFaults* faults, const AfterRoad& afterRoad)
{
    return state_->next(faults, afterRoad);
}

std::size_t RoadSequence::roadsRun() const { return state_->roadsRun; }

RoadOutcome runRoad(const RoadDraw& road, const RoadFaults* faults, const std::filesystem::path& folder, bool keepLog,
                    const AfterRoad& afterRoad, RoadRecordings* recordings)
{
    return RoadSequence(road, folder, keepLog, recordings).next(faults, afterRoad);
}

}  // namespace kiv::tools::sim
