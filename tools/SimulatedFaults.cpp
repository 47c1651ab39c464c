#include "tools/SimulatedFaults.h"

#include <algorithm>
#include <chrono>
#include <numeric>
#include <optional>
#include <set>
#include <sstream>

#include "connect/DataSources/BatteryTest.h"
#include "emulation/emulator/LoggerProtocol.h"
#include "tools/RoadTruth.h"
#include "tools/SeededDraws.h"

namespace kiv::tools::sim {

namespace {

using emulator::LoggerFaults;
using std::chrono::milliseconds;

constexpr std::uint64_t kFaultStream = 0x4661756C74447261ull;
// Each later road of a seed draws from a stream of its own.
constexpr std::uint64_t kLaterRoadStreams = 0x9E3779B97F4A7C15ull;
// How often a later road has faults.
constexpr double kLaterRoadFaulty = 0.6;
constexpr std::size_t kSectorBytes = 256;
constexpr std::size_t kCounterFirst = 252, CounterLast = 254;
constexpr int kTries = 20;
constexpr std::uint32_t kBatteryTestReadings = 20;
// How long the battery test waits for a reply under way before it gives up on the rest.
constexpr std::int64_t kBatteryReplyTimeOutMs = BatteryTest::kReplyTimeOut.count();
// How often a road in a dock of this many loggers or more has them behind a hub that holds their
// battery replies up (drawHeldUpHub).
constexpr std::size_t kHeldUpHubDock = 7;
constexpr double kHeldUpHub = 0.4;
// How often a road in a dock of this many loggers or more, one of which has a battery the
// connection cannot read (not connected), has that logger slow to answer the battery test and a
// neighbour pulled out during the test (drawPulledOutBesideAnUnreadBattery). Drawn from a stream
// of its own, so that the other draws of a road are as they would be without it.
constexpr std::size_t kPulledOutBesideDock = 6;
constexpr double kPulledOutBeside = 0.3;
constexpr std::uint64_t kPulledOutBesideStream = 0x556E726561644279ull;
// The highest battery reading a reply can carry.
constexpr std::int64_t kHighestReading = 209;
// A garbled reading that alone makes the battery's readings wander beyond a steady battery's.
constexpr std::int64_t kSpreadBeyondSteady = 6;
// Far below any battery the road draws.
constexpr std::int64_t kLowestGarble = 100;
constexpr std::uint8_t kReadParameters = 'g';
// The bytes of the parameter block that count the set-ups: the logger's own, never compared.
constexpr std::size_t kSetupNumberHigh = 15, kSetupNumberLow = 16;
// A set-up read garbled into the wanted block where at most this many bytes differ.
constexpr std::size_t kMostBytesGarbledInto = 3;
// The shortest time a command waits for a reply.
constexpr std::int64_t kShortestTimeLimitMs = 6000;
// A second read late near the head: over this many sectors at most, where the counters are below
// 256 (as many samples as that many LED flashes).
constexpr std::uint32_t kLateHeadSectors = 8;
constexpr std::uint32_t kCounterLowByteSamples = 256 * 64;
// How far an honest logger's LED-flash count may run ahead of the last counter of its stream,
// beyond the flashes its last sector's samples may add: the download's own slack, with a margin.
constexpr std::uint32_t kFlashesAheadUnseen = 6;
constexpr std::uint32_t kSamplesPerFlash = 64;

// Whether a stop sector told short at `told` is one the logger's own accounts give away: its
// flash count then runs ahead of the stream's last counter by more than an honest one's may. A
// bad-stopped logger's flash count comes from the sector it names, so nothing it tells gives away
// a short one; memory written after the stop sector says nothing of its own, since an older
// recording may lie there.
bool accountsShowShortStop(const LoggerOutcome& clean, std::uint32_t told)
{
    if (clean.badStopped || !clean.memory || clean.sectors == 0 || told + 1 >= clean.sectors)
        return false;
    const emulator::RecordingMemory& memory = *clean.memory;
    const std::uint32_t ahead = memory.sensors(clean.sectors - 1).ledFlashCounter - memory.sensors(told).ledFlashCounter;
    const std::uint32_t lastSectorFlashes = (memory.sampleCountOf(told) + kSamplesPerFlash - 1) / kSamplesPerFlash + 1;
    return ahead > 2 * lastSectorFlashes + kFlashesAheadUnseen;
}

// Whether a stop sector told long at `told` is one the logger's own accounts give away. Past the
// stop the logger streams erased sectors, which say that the stop sector names more than it
// wrote, or an older recording's, whose counters are that recording's: they give the stop away
// only where they go on from the recording's own as its samples would, and then run ahead of its
// LED-flash count. Where they jump or go back, nothing the logger tells sets them apart from a
// stream that slipped the same way twice, and two reads alike are how a recording is known.
bool accountsShowLongStop(const LoggerOutcome& clean, std::uint32_t told)
{
    if (!clean.memory || clean.sectors == 0 || told < clean.sectors)
        return false;
    const std::uint32_t past = told - (clean.sectors - 1);
    for (std::uint32_t n = 0; n < past && n < clean.pastTheStop.size(); ++n)
        if (std::ranges::all_of(clean.pastTheStop[n], [](std::uint8_t b) { return b == emulator::protocol::kErased; }))
            return true;
    // A bad-stopped logger's flash count comes from the sector it names; the interleaved
    // magnetometer's groups are left out of this count.
    const emulator::RecordingMemory& memory = *clean.memory;
    if (clean.badStopped || past > clean.pastTheStop.size() || memory.format().interleavedMagnetometer)
        return false;
    const auto counterOf = [](const emulator::RecordingMemory::Sector& sector) {
        return std::uint32_t{sector[kCounterFirst]} << 16 | std::uint32_t{sector[kCounterFirst + 1]} << 8 |
            sector[CounterLast];
    };
    std::uint32_t samples = 0;
    for (std::uint32_t n = 0; n < clean.sectors; ++n)
        samples += samplesCountedIn(memory.sector(n), memory.format());
    std::uint32_t counter = memory.sensors(clean.sectors - 1).ledFlashCounter;
    for (std::uint32_t n = 0; n < past; ++n) {
        const emulator::RecordingMemory::Sector& sector = clean.pastTheStop[n];
        const std::uint32_t inSector = samplesCountedIn(sector, memory.format());
        samples += inSector;
        const std::uint32_t next = counterOf(sector);
        if (next < counter || next - counter > inSector / kSamplesPerFlash || next < samples / kSamplesPerFlash)
            return false;
        counter = next;
    }
    return counter > memory.ledFlashCount() + kFlashesAheadUnseen;
}

constexpr unsigned kDockSlots = 8;
constexpr unsigned kRootPorts = 4;
// The driver calls by which stage 0 reads the ports.
constexpr std::array<ftdi::emu::DriverCall, 5> kStage0Calls{
    ftdi::emu::DriverCall::ListDeviceCount, ftdi::emu::DriverCall::ListLocation, ftdi::emu::DriverCall::Open,
    ftdi::emu::DriverCall::EeRead, ftdi::emu::DriverCall::Close};

// A command whose reply a fault can hit: its length, and the bytes of it that the host reads
// (a garble elsewhere changes nothing).
struct Reply {
    std::uint8_t command;
    std::size_t bytes;
    std::vector<std::pair<std::size_t, std::size_t>> read;  // from, to (both included)
    double weight;  // how often a fault picks it, among the replies the logger gave
};

const std::vector<Reply>& replies()
{
    static const std::vector<Reply> table{
        {'c', 1, {{0, 0}}, 1},
        {'u', 8, {{0, 7}}, 1},
        {'v', 3, {{0, 2}}, 3},
        {'r', 2, {{0, 1}}, 2},
        {'n', 6, {{0, 5}}, 3},
        {'l', 10, {{0, 3}}, 1},
        {'t', 1, {{0, 0}}, 1},
        {'o', 256, {{0, 30}, {40, 52}, {63, 63}}, 3},
        {'g', 32, {{6, 16}}, 4},
        {'z', 8, {{0, 7}}, 3},
        {'j', 3, {{0, 2}}, 4},
        {'x', 32, {{2, 28}}, 4},
        {'H', 256, {{64, 255}}, 2},
        {'i', 3, {{0, 2}}, 4},
        {'m', 6, {{0, 5}}, 2},
        {'w', 8, {{0, 7}}, 1},
        {'p', 12, {{0, 11}}, 1},
        {'O', 256, {{252, 255}}, 1},
    };
    return table;
}

// The driver function of a call, as the driver names it.
const char* driverCallName(ftdi::emu::DriverCall call)
{
    static constexpr const char* names[ftdi::emu::kDriverCallCount] = {
        "FT_ListDevices (count)", "FT_ListDevices (location)", "FT_Open", "FT_Close", "FT_Read", "FT_Write",
        "FT_ResetDevice", "FT_SetBaudRate", "FT_SetDataCharacteristics", "FT_SetFlowControl", "FT_SetDtr",
        "FT_ClrDtr", "FT_Purge", "FT_SetTimeouts", "FT_GetQueueStatus", "FT_SetLatencyTimer", "FT_EE_Read",
        "FT_CyclePort"};
    return names[static_cast<std::size_t>(call)];
}

std::string commandText(std::uint8_t command) { return std::string("'") + static_cast<char>(command) + "'"; }

std::string hex(unsigned value)
{
    std::ostringstream out;
    out << std::hex << std::uppercase << (value < 16 ? "0" : "") << value;
    return out.str();
}

std::string secondsText(milliseconds d)
{
    std::ostringstream out;
    out.precision(2);
    out << std::fixed << static_cast<double>(d.count()) / 1000.0 << " s";
    return out.str();
}

class FaultDrawer {
public:
    FaultDrawer(std::uint64_t seed, const RoadDraw& road, const RoadOutcome& twin, std::size_t roadIndex,
                const std::vector<bool>& holdsAnother)
        : seed_(seed), draws_(seed, kFaultStream + kLaterRoadStreams * roadIndex), road_(road), twin_(twin),
          roadIndex_(roadIndex), holdsAnother_(holdsAnother)
    {
        result_.faults.loggers.resize(road.loggers.size());
        result_.faults.batteryJitter.resize(road.loggers.size(), 0);
    }

    FaultDraw draw()
    {
        if (drawPulledOutBesideAnUnreadBattery())
            return std::move(result_);
        if (roadIndex_ > 0 && !draws_.chance(kLaterRoadFaulty))
            return std::move(result_);
        const std::size_t loggers = road_.loggers.size();
        if (loggers >= kHeldUpHubDock && draws_.chance(kHeldUpHub)) {
            drawHeldUpHub();
            return std::move(result_);
        }
        if (loggers >= 4 && draws_.chance(0.15)) {
            drawMany();
            return std::move(result_);
        }
        const std::size_t count = 1 + draws_.weighted({55, 30, 15});
        for (std::size_t n = 0; n < count; ++n) {
            const std::size_t logger = draws_.below(loggers);
            const auto kind =
                static_cast<FaultKind>(draws_.weighted({22, 10, 9, 6, 12, 7, 8, 7, 9, 5, 7, 5, 4, 8}));
            add(kind, logger);
        }
        return std::move(result_);
    }

private:
    // One fault on each of four to eight loggers of a dock, of the kinds one logger takes alone;
    // or the dock's every line slow alike.
    void drawMany()
    {
        if (draws_.chance(0.4)) {
            drawSlowDock();
            return;
        }
        std::vector<std::size_t> left(road_.loggers.size());
        std::iota(left.begin(), left.end(), std::size_t{0});
        const auto count = static_cast<std::size_t>(draws_.between(4, static_cast<std::int64_t>(left.size())));
        constexpr std::array<FaultKind, 10> kinds{FaultKind::Garble, FaultKind::Late,   FaultKind::Cut,
                                                  FaultKind::Stray,  FaultKind::Slip,   FaultKind::Battery,
                                                  FaultKind::Logger, FaultKind::Reads,  FaultKind::Host,
                                                  FaultKind::Stale};
        for (std::size_t n = 0; n < count; ++n) {
            const std::size_t at = draws_.below(left.size());
            const std::size_t logger = left[at];
            left.erase(left.begin() + static_cast<std::ptrdiff_t>(at));
            const FaultKind kind = kinds[draws_.weighted({22, 10, 9, 6, 12, 8, 7, 9, 7, 5})];
            add(kind, logger);
        }
        DrawnFault many;
        many.kind = FaultKind::Many;
        many.text = "faults on " + std::to_string(count) + " of the dock's " + std::to_string(road_.loggers.size()) +
            " loggers";
        result_.drawn.push_back(std::move(many));
    }

    // The last bytes of a run of the battery test's replies late alike on every logger of the dock
    // that holds the twin's recording and was asked for readings, as behind a hub that holds every
    // line up. Each tail is later than the test waits for a reply, so that it is given up on and
    // comes while the test goes on: what comes behind it is read whole after it.
    void drawSlowDock()
    {
        const std::uint8_t command = emulator::protocol::kReadBattery;
        const auto firstPass = static_cast<std::uint32_t>(draws_.between(0, 8));
        const milliseconds delay(draws_.between(kBatteryReplyTimeOutMs + 500, kBatteryReplyTimeOutMs + 8000));
        const auto replies = static_cast<std::size_t>(draws_.between(4, 24));
        const bool toTheEnd = draws_.chance(0.5);
        for (std::size_t logger = 0; logger < road_.loggers.size(); ++logger) {
            const std::uint32_t asked = requestsOf(logger)[command];
            if ((logger < holdsAnother_.size() && holdsAnother_[logger]) || asked == 0)
                continue;
            // The test's readings are the last twenty requests of 'r' on the clean road.
            std::uint32_t before = asked >= kBatteryTestReadings ? asked - kBatteryTestReadings + firstPass : 0;
            // Or the run takes in the test's last few questions: nothing asked behind a held
            // reading then shows it out of step, only the end that comes behind it.
            if (toTheEnd)
                before = asked > firstPass / 2 + 1 ? asked - firstPass / 2 - 1 : 0;
            addLateBatteryRun(logger, before, replies, delay, ", on every logger of the dock");
        }
        DrawnFault many;
        many.kind = FaultKind::Many;
        many.text = "the same late reply ends on every logger of the dock's " + std::to_string(road_.loggers.size());
        result_.drawn.push_back(std::move(many));
    }

    // A full dock behind a hub that holds its battery replies up: on every logger asked for
    // readings, a run of replies whose last bytes come later than the battery test waits for them,
    // alike; and most of the loggers slow to answer as well (within the command's time limit), so
    // that several questions wait on a line when a reply of it is given up on, and their replies
    // come behind its late end. A slow logger's run takes in the last of the test's questions,
    // the others' start early and keep the test going.
    void drawHeldUpHub()
    {
        const std::uint8_t command = emulator::protocol::kReadBattery;
        const milliseconds delay(draws_.between(kBatteryReplyTimeOutMs + 2700, kBatteryReplyTimeOutMs + 4500));
        const auto replies = static_cast<std::size_t>(draws_.between(14, 24));
        std::size_t slow = 0;
        for (std::size_t logger = 0; logger < road_.loggers.size(); ++logger) {
            const std::uint32_t asked = requestsOf(logger)[command];
            if ((logger < holdsAnother_.size() && holdsAnother_[logger]) || asked == 0)
                continue;
            const std::uint32_t testFrom = cleanOf(logger).batteryRequestsBeforeTheTest;
            std::uint32_t before = testFrom + static_cast<std::uint32_t>(draws_.between(4, 5));
            std::string slowText;
            if (draws_.chance(0.8)) {
                const milliseconds replyTime(draws_.between(2000, 4000));
                faultsOf(logger).replyTimes[command] = replyTime;
                before = testFrom + kBatteryTestReadings - 2;
                slowText = ", each reply after " + secondsText(replyTime);
                ++slow;
            }
            addLateBatteryRun(logger, before, replies, delay, slowText + ", behind the dock's hub");
        }
        DrawnFault many;
        many.kind = FaultKind::Many;
        many.text = "a hub holding up the battery replies of the dock's " + std::to_string(road_.loggers.size()) +
                    " loggers, " + std::to_string(slow) + " of them slow";
        result_.drawn.push_back(std::move(many));
    }

    // In a full dock, a logger whose battery the connection could not read (it is not connected,
    // so its readings never agree), its battery replies slow but whole within the command's time
    // limit, as a slow logger's are; and a neighbour pulled out while the battery test asks them.
    // The test is cut short before the slow logger gives its readings, and the connection made
    // again, which takes a while in a full dock, finds replies it owes still under way: its own
    // test is then the one after. The slow logger stays a logger with no fault of its own.
    bool drawPulledOutBesideAnUnreadBattery()
    {
        const std::size_t loggers = road_.loggers.size();
        const std::uint64_t testFrom = twin_.writesBeforeTheBatteryTest, testTo = twin_.writesToTheBatteryTestEnd;
        if (loggers < kPulledOutBesideDock || testTo <= testFrom + 2 * loggers)
            return false;
        const auto free = [&](std::size_t logger) { return logger >= holdsAnother_.size() || !holdsAnother_[logger]; };
        std::vector<std::size_t> unread;
        for (std::size_t logger = 0; logger < loggers; ++logger)
            if (free(logger) && road_.loggers[logger].health == BatteryHealth::NotConnected &&
                requestsOf(logger)[emulator::protocol::kReadBattery] > cleanOf(logger).batteryRequestsBeforeTheTest)
                unread.push_back(logger);
        SeededDraws draws(seed_, kPulledOutBesideStream + kLaterRoadStreams * roadIndex_);
        if (unread.empty() || !draws.chance(kPulledOutBeside))
            return false;
        const std::size_t slow = unread[draws.below(unread.size())];
        std::vector<std::size_t> neighbours;
        for (std::size_t logger = 0; logger < loggers; ++logger)
            if (logger != slow && free(logger))
                neighbours.push_back(logger);
        if (neighbours.empty())
            return false;
        const milliseconds replyTime(draws.between(2000, 4000));
        faultsOf(slow).replyTimes[emulator::protocol::kReadBattery] = replyTime;
        Unplug u;
        u.logger = neighbours[draws.below(neighbours.size())];
        u.call = ftdi::emu::DriverCall::Write;
        // A few passes of the test in: each asks every logger.
        u.nth = static_cast<int>(std::min<std::uint64_t>(
            testTo - 1, testFrom + static_cast<std::uint64_t>(draws.between(2 * loggers, 8 * loggers))));
        result_.faults.unplug = u;
        DrawnFault pulled;
        pulled.kind = FaultKind::Unplug;
        pulled.logger = u.logger;
        pulled.text = "unplugged at FT_Write number " + std::to_string(u.nth) + " (of " +
            std::to_string(twin_.calls[static_cast<std::size_t>(ftdi::emu::DriverCall::Write)]) +
            " on the clean road), during the battery test";
        result_.drawn.push_back(std::move(pulled));
        DrawnFault beside;
        beside.kind = FaultKind::Many;
        beside.text = serialOf(road_.loggers[slow]) + " beside it slow to answer the battery test (each reply after " +
            secondsText(replyTime) + "), its battery not read as the dock's " + std::to_string(loggers) +
            " loggers were connected";
        result_.drawn.push_back(std::move(beside));
        return true;
    }

    // The last bytes of `replies` battery replies of a logger late by `delay`, after `before` on time.
    void addLateBatteryRun(std::size_t logger, std::uint32_t before, std::size_t replies, milliseconds delay,
                           const std::string& where)
    {
        const std::uint8_t command = emulator::protocol::kReadBattery;
        LoggerFaults::LateLastBytes late{command, std::vector<platform::Clock::duration>(before, milliseconds(0))};
        late.delays.insert(late.delays.end(), replies, delay);
        faultsOf(logger).lateLastByte.reset();
        faultsOf(logger).lateLastBytes = std::move(late);
        DrawnFault fault;
        fault.kind = FaultKind::Late;
        fault.logger = logger;
        fault.command = command;
        fault.requestsBefore = before;
        fault.text = "last byte of " + std::to_string(replies) + " " + commandText(command) + " replies from request " +
                     std::to_string(before + 1) + " late by " + secondsText(delay) + where;
        result_.drawn.push_back(std::move(fault));
    }

    void add(FaultKind kind, std::size_t logger)
    {
        // The twin's road says nothing of a logger that holds another recording than its twin.
        if (logger < holdsAnother_.size() && holdsAnother_[logger])
            return;
        DrawnFault fault;
        fault.kind = kind;
        fault.logger = logger;
        bool drawn = false;
        switch (kind) {
        case FaultKind::Garble: drawn = garble(fault); break;
        case FaultKind::Late: drawn = late(fault); break;
        case FaultKind::Cut: drawn = cut(fault); break;
        case FaultKind::Stray: drawn = stray(fault); break;
        case FaultKind::Slip: drawn = slip(fault); break;
        case FaultKind::Unplug: drawn = unplug(fault); break;
        case FaultKind::Battery: drawn = battery(fault); break;
        case FaultKind::Logger: drawn = loggerFault(fault); break;
        case FaultKind::Reads: drawn = reads(fault); break;
        case FaultKind::Swap: drawn = swap(fault); break;
        case FaultKind::Host: drawn = host(fault); break;
        case FaultKind::Stale: drawn = stale(fault); break;
        case FaultKind::Cancel: drawn = cancel(fault); break;
        case FaultKind::Cloud: drawn = cloud(fault); break;
        case FaultKind::Many: break;
        }
        if (!drawn) {
            // A fault its logger cannot take on this road (a second unplug, a second slip of one
            // stream, a stream on a road that reads none): a garble in its place.
            if (kind != FaultKind::Garble)
                add(FaultKind::Garble, logger);
            return;
        }
        result_.drawn.push_back(std::move(fault));
    }

    LoggerFaults& faultsOf(std::size_t logger) { return result_.faults.loggers[logger]; }
    const LoggerOutcome& cleanOf(std::size_t logger) const { return twin_.loggers[logger]; }
    const std::array<std::uint32_t, 256>& requestsOf(std::size_t logger) const { return cleanOf(logger).requests; }

    // A reply the logger gave on its clean road, at least `minBytes` long; none when it gave none.
    const Reply* drawReply(std::size_t logger, std::size_t minBytes)
    {
        std::vector<const Reply*> candidates;
        std::vector<double> weights;
        for (const Reply& reply : replies()) {
            if (requestsOf(logger)[reply.command] == 0 || reply.bytes < minBytes)
                continue;
            candidates.push_back(&reply);
            weights.push_back(reply.weight);
        }
        if (candidates.empty())
            return nullptr;
        double at = draws_.uniform(0, std::accumulate(weights.begin(), weights.end(), 0.0));
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            if (at < weights[i])
                return candidates[i];
            at -= weights[i];
        }
        return candidates.back();
    }

    std::size_t drawByte(const Reply& reply)
    {
        if (draws_.chance(0.15))
            return draws_.below(reply.bytes);
        const auto& [from, to] = reply.read[draws_.below(reply.read.size())];
        return static_cast<std::size_t>(draws_.between(static_cast<std::int64_t>(from), static_cast<std::int64_t>(to)));
    }

    std::uint8_t drawMask()
    {
        if (draws_.chance(0.5))
            return static_cast<std::uint8_t>(1u << draws_.below(8));
        return static_cast<std::uint8_t>(draws_.between(1, 255));
    }

    // A pattern of garbles reply by reply: letters for distinct garbles, W for a whole reply.
    // Never one garble twice in a row (a residual).
    std::string drawPattern()
    {
        switch (draws_.weighted({20, 10, 20, 10, 10, 8, 30})) {
        case 0: return "X";
        case 1: return "XY";
        case 2: return "XWX";
        case 3: return "XWYX";
        case 4: return "XYX";
        case 5: return "XWXYX";
        default: break;
        }
        const int most = 3;
        std::string pattern = "X";
        const std::size_t length = static_cast<std::size_t>(draws_.between(2, 7));
        while (pattern.size() < length) {
            if (draws_.chance(0.35)) {
                pattern += 'W';
                continue;
            }
            std::string letters;
            for (char letter : std::string("XYZ"))
                if (letter != pattern.back() && std::count(pattern.begin(), pattern.end(), letter) < most)
                    letters += letter;
            if (letters.empty())
                break;
            pattern += letters[draws_.below(letters.size())];
        }
        while (pattern.back() == 'W')
            pattern.pop_back();
        return pattern;
    }

    // Three distinct masks, one per letter of a pattern.
    std::array<std::uint8_t, 3> drawMasks()
    {
        std::array<std::uint8_t, 3> masks{};
        for (std::size_t i = 0; i < masks.size(); ++i) {
            do {
                masks[i] = drawMask();
            } while (std::find(masks.begin(), masks.begin() + static_cast<std::ptrdiff_t>(i), masks[i]) !=
                     masks.begin() + static_cast<std::ptrdiff_t>(i));
        }
        return masks;
    }

    // The first request of `command` that no earlier garble of the logger's reaches: two garbles
    // of one command never run side by side, where two of their replies in a row could be the
    // same wrong reply (a residual).
    int firstFreeRequest(std::size_t logger, std::uint8_t command)
    {
        int free = 0;
        for (const LoggerFaults::GarbleReply& g : faultsOf(logger).garbleReplies)
            if (g.command == command)
                free = std::max(free, g.skip + static_cast<int>(g.sequence.size()) + 1);
        return free;
    }

    // The set-up's one read of the parameter block garbled into the block the program wants, so
    // that it reads as set up already: the shape a set-up that believes a single reply lets through.
    // Only where the block the logger holds and the wanted one differ in a few bytes.
    bool garbleIntoTheWantedBlock(DrawnFault& fault)
    {
        const LoggerOutcome& clean = cleanOf(fault.logger);
        const std::uint32_t reads = clean.requests[kReadParameters];
        // The clean road wrote the block: the set-up read it before and after.
        const std::uint32_t before = clean.parameterReadsBeforeSetUp;
        if (!clean.host || reads < before + 2 || firstFreeRequest(fault.logger, kReadParameters) > 0)
            return false;
        std::vector<std::size_t> differ;
        for (std::size_t i = 0; i < clean.before.parameters.size(); ++i)
            if (i != kSetupNumberHigh && i != kSetupNumberLow && clean.before.parameters[i] != clean.host->parameters[i])
                differ.push_back(i);
        if (differ.empty() || differ.size() > kMostBytesGarbledInto)
            return false;
        std::ostringstream text;
        text << "the set-up's read of the parameter block (request " << before + 1 << " of 'g') garbled into the wanted"
             << " block:";
        for (const std::size_t at : differ) {
            LoggerFaults::GarbleReply g{kReadParameters, at, 0};
            g.flip = true;
            g.skip = static_cast<int>(before);
            const auto mask = static_cast<std::uint8_t>(clean.before.parameters[at] ^ clean.host->parameters[at]);
            g.sequence.push_back(mask);
            faultsOf(fault.logger).garbleReplies.push_back(std::move(g));
            text << " byte " << at << " ^" << hex(mask);
        }
        fault.text = text.str();
        fault.command = kReadParameters;
        fault.requestsBefore = before;
        return true;
    }

    bool garble(DrawnFault& fault)
    {
        if (draws_.chance(0.1) && garbleIntoTheWantedBlock(fault))
            return true;
        // A logger recording as it is plugged in answers the handshake with its record, which
        // tells its serial: garbled, a wrong serial would be written back into it.
        static const Reply recordingRecord{emulator::protocol::kConnect, 14, {{1, 1}, {3, 6}}, 1};
        const bool recording =
            cleanOf(fault.logger).draw.recording && requestsOf(fault.logger)[emulator::protocol::kConnect] > 0;
        const Reply* reply = recording && draws_.chance(0.7) ? &recordingRecord : drawReply(fault.logger, 1);
        if (!reply)
            return false;
        const int requests = static_cast<int>(requestsOf(fault.logger)[reply->command]);
        const int free = firstFreeRequest(fault.logger, reply->command);
        if (free >= requests)
            return false;
        LoggerFaults::GarbleReply g{reply->command, drawByte(*reply), 0};
        g.flip = true;
        g.skip = static_cast<int>(draws_.between(free, requests - 1));
        const std::string pattern = drawPattern();
        const std::array<std::uint8_t, 3> masks = drawMasks();
        std::ostringstream text;
        text << "garble of " << commandText(reply->command) << " byte " << g.at << " from its request " << g.skip + 1
             << " on:";
        for (char letter : pattern) {
            if (letter == 'W') {
                g.sequence.push_back(std::nullopt);
                text << " whole";
            } else {
                const std::uint8_t mask = masks[static_cast<std::size_t>(letter - 'X')];
                g.sequence.push_back(mask);
                text << " " << letter << "(^" << hex(mask) << ")";
            }
        }
        fault.text = text.str();
        fault.command = reply->command;
        fault.requestsBefore = static_cast<std::uint32_t>(g.skip);
        faultsOf(fault.logger).garbleReplies.push_back(std::move(g));
        return true;
    }

    // Mostly well short of a command's time limit or around it (10 s, 12 s for the battery
    // test); sometimes anywhere up to 20 s, and now and then up to a minute.
    milliseconds drawDelay()
    {
        switch (draws_.weighted({30, 30, 25, 15})) {
        case 0: return milliseconds(draws_.between(50, 2000));
        case 1: return milliseconds(draws_.between(8000, 13000));
        case 2: return milliseconds(draws_.between(50, 20000));
        default: return milliseconds(draws_.between(20000, 60000));
        }
    }

    bool late(DrawnFault& fault)
    {
        LoggerFaults& f = faultsOf(fault.logger);
        std::ostringstream text;
        switch (draws_.weighted({35, 30, 20, 15, 12})) {
        case 4: {
            // A tail given up on that comes in another command's reply, whose own last byte comes
            // a little late: read whole, that reply is the tail and the head of its own.
            const Reply* first = drawReply(fault.logger, 2);
            const Reply* later = drawReply(fault.logger, 2);
            if (!first || !later || first->command == later->command || f.lateLastByte || f.lateLastBytes)
                return false;
            const milliseconds given(draws_.between(kShortestTimeLimitMs + 1000, 29000));
            const milliseconds little(draws_.between(30, 2000));
            f.lateLastByte = LoggerFaults::LateLastByte{first->command, given, 1};
            f.lateLastBytes = LoggerFaults::LateLastBytes{later->command, std::vector<platform::Clock::duration>(8, little)};
            fault.command = first->command;
            text << "last byte of 1 " << commandText(first->command) << " reply late by " << secondsText(given)
                 << ", and of " << commandText(later->command) << " replies by " << secondsText(little);
            break;
        }
        case 0:
        case 1: {
            const Reply* reply = drawReply(fault.logger, 2);
            if (!reply || f.lateLastByte || f.lateLastBytes)
                return false;
            fault.command = reply->command;
            if (draws_.chance(0.55)) {
                const milliseconds delay = drawDelay();
                const LoggerFaults::LateLastByte late{reply->command, delay, static_cast<int>(draws_.between(1, 3))};
                text << "last byte of " << late.replies << " " << commandText(reply->command) << " repl"
                     << (late.replies == 1 ? "y" : "ies") << " late by "
                     << secondsText(std::chrono::duration_cast<milliseconds>(late.delay));
                f.lateLastByte = late;
            } else {
                LoggerFaults::LateLastBytes late{reply->command, {}};
                text << "last byte of " << commandText(reply->command) << " replies late by";
                const std::int64_t n = draws_.between(2, 4);
                // One of them at most later than the shortest time limit of a command (a residual).
                bool pastALimit = false;
                for (std::int64_t i = 0; i < n; ++i) {
                    late.delays.push_back(pastALimit ? milliseconds(draws_.between(50, kShortestTimeLimitMs)) : drawDelay());
                    pastALimit = pastALimit || late.delays.back() > milliseconds(kShortestTimeLimitMs);
                    text << " " << secondsText(std::chrono::duration_cast<milliseconds>(late.delays.back()));
                }
                f.lateLastBytes = late;
            }
            break;
        }
        case 2: {
            const milliseconds delay = drawDelay();
            f.replyDelay = delay;
            text << "every reply late by " << secondsText(delay);
            break;
        }
        default: {
            // A logger whose replies end late already (a stale byte drawn to come before their
            // ends) keeps its delay.
            if (f.lastByteDelay != platform::Clock::duration::zero())
                return false;
            const milliseconds delay = drawDelay();
            f.lastByteDelay = delay;
            text << "the last byte of every reply late by " << secondsText(delay);
            break;
        }
        }
        fault.text = text.str();
        return true;
    }

    bool cut(DrawnFault& fault)
    {
        LoggerFaults& f = faultsOf(fault.logger);
        const std::size_t shape = draws_.weighted({50, 38, 12});
        if (shape == 2) {
            f.silent = true;
            fault.text = "silent from the start";
            return true;
        }
        const Reply* reply = drawReply(fault.logger, 1);
        if (!reply)
            return false;
        fault.command = reply->command;
        if (shape == 0) {
            if (f.cutReplyOnce)
                return false;
            f.cutReplyOnce = LoggerFaults::CutReply{reply->command, draws_.below(reply->bytes)};
            fault.text = "the first " + commandText(reply->command) + " reply cut after " +
                std::to_string(f.cutReplyOnce->keep) + " of " + std::to_string(reply->bytes) + " bytes";
            return true;
        }
        if (f.silentFromCommand)
            return false;
        f.silentFromCommand = reply->command;
        fault.text = "silent from the first " + commandText(reply->command) + " request on";
        return true;
    }

    bool streams(std::size_t logger) const
    {
        const LoggerOutcome& clean = cleanOf(logger);
        return clean.sectors > 0 && clean.streams > 0 && clean.memory;
    }

    bool stray(DrawnFault& fault)
    {
        LoggerFaults& f = faultsOf(fault.logger);
        if (f.strayStreamByte || !streams(fault.logger))
            return false;
        const auto before = static_cast<std::uint32_t>(draws_.below(cleanOf(fault.logger).sectors));
        const auto value = static_cast<std::uint8_t>(draws_.between(0, 255));
        f.strayStreamByte = LoggerFaults::StrayStreamByte{before, value};
        fault.text = "a stray byte " + hex(value) + " before sector " + std::to_string(before) + " of the stream";
        return true;
    }

    // Whether a slip changes some byte of the logger's stream at places `fromAt` to `toAt` (both
    // included) of their sectors.
    static bool changesAByte(const LoggerFaults::StreamSlip& slip, const emulator::RecordingMemory& memory,
                             std::size_t fromAt, std::size_t toAt)
    {
        const std::size_t lost = slip.lostIn * kSectorBytes + slip.lostAt;
        const std::size_t gained = slip.gainedIn * kSectorBytes + slip.gainedAt;
        std::optional<std::uint32_t> cachedSector;
        emulator::RecordingMemory::Sector cached{};
        const auto original = [&](std::size_t p) {
            const auto sector = static_cast<std::uint32_t>(p / kSectorBytes);
            if (cachedSector != sector) {
                cached = memory.sector(sector);
                cachedSector = sector;
            }
            return cached[p % kSectorBytes];
        };
        // Lost first: the bytes after the lost one come a byte early until the gained one.
        // Gained first: from the gained one to the lost one they come a byte late.
        const auto slipped = [&](std::size_t p) -> std::uint8_t {
            if (lost < gained)
                return p + 1 == gained ? slip.value : original(p + 1);
            return p == gained ? slip.value : original(p - 1);
        };
        const std::size_t first = std::min(lost, gained);
        const std::size_t last = lost < gained ? gained - 1 : lost;
        for (std::size_t sector = first / kSectorBytes; sector <= last / kSectorBytes; ++sector) {
            for (std::size_t at = fromAt; at <= toAt; ++at) {
                const std::size_t p = sector * kSectorBytes + at;
                if (p >= first && p <= last && slipped(p) != original(p))
                    return true;
            }
        }
        return false;
    }

    // Whether a slip changes some sector counter of the logger's stream: one back in step before
    // the next counter, or whose shifted counter bytes happen to read the same, leaves only sample
    // bytes out of place, which nothing but a checksum would see.
    static bool movesACounter(const LoggerFaults::StreamSlip& slip, const emulator::RecordingMemory& memory)
    {
        return changesAByte(slip, memory, kCounterFirst, CounterLast);
    }

    // A slip among the samples of one sector, back in step before its counter: it moves samples
    // and no counter, and the read holds together.
    std::optional<LoggerFaults::StreamSlip> drawSlipAmongSamples(const LoggerOutcome& clean)
    {
        const emulator::SectorFormat& format = clean.memory->format();
        const std::size_t samples = format.groups() * format.bytesPerSample;
        for (int tries = 0; tries < kTries; ++tries) {
            const auto in = static_cast<std::uint32_t>(draws_.below(clean.sectors));
            const std::size_t lostAt = draws_.below(samples);
            const std::size_t gainedAt = draws_.below(samples);
            const auto value = static_cast<std::uint8_t>(draws_.between(0, 255));
            const LoggerFaults::StreamSlip slip{in, lostAt, in, gainedAt, value};
            if (lostAt != gainedAt && changesAByte(slip, *clean.memory, 0, samples - 1) &&
                !movesACounter(slip, *clean.memory))
                return slip;
        }
        return std::nullopt;
    }

    std::optional<LoggerFaults::StreamSlip> drawSlip(std::uint32_t sectors, const emulator::RecordingMemory& memory)
    {
        const std::uint8_t value = static_cast<std::uint8_t>(draws_.between(0, 255));
        std::optional<LoggerFaults::StreamSlip> slip;
        switch (draws_.weighted({30, 10, 60})) {
        case 0: slip = LoggerFaults::StreamSlip{sectors - 1, kSectorBytes - 1, 0, 0, value}; break;  // late throughout
        case 1: slip = LoggerFaults::StreamSlip{0, 0, sectors - 1, kSectorBytes - 1, value}; break;  // early throughout
        default:
            for (int tries = 0; tries < kTries && !slip; ++tries) {
                const auto lostIn = static_cast<std::uint32_t>(draws_.below(sectors));
                const std::size_t lostAt = draws_.below(kSectorBytes);
                const auto gainedIn = static_cast<std::uint32_t>(draws_.below(sectors));
                const std::size_t gainedAt = draws_.below(kSectorBytes);
                const LoggerFaults::StreamSlip drawn{lostIn, lostAt, gainedIn, gainedAt, value};
                if (movesACounter(drawn, memory))
                    slip = drawn;
            }
            break;
        }
        if (slip && !movesACounter(*slip, memory))
            slip.reset();
        return slip;
    }

    static bool sameSlip(const LoggerFaults::StreamSlip& a, const LoggerFaults::StreamSlip& b)
    {
        return a.lostIn == b.lostIn && a.lostAt == b.lostAt && a.gainedIn == b.gainedIn && a.gainedAt == b.gainedAt &&
            a.value == b.value;
    }

    // A slip other than each of `taken`: one read never slips as another did (the same slip on
    // two reads is a residual).
    std::optional<LoggerFaults::StreamSlip> drawOtherSlip(std::size_t logger,
                                                          const std::vector<LoggerFaults::StreamSlip>& taken)
    {
        const LoggerOutcome& clean = cleanOf(logger);
        for (int tries = 0; tries < kTries; ++tries) {
            const std::optional<LoggerFaults::StreamSlip> slip = drawSlip(clean.sectors, *clean.memory);
            if (slip && std::none_of(taken.begin(), taken.end(),
                                     [&](const LoggerFaults::StreamSlip& t) { return sameSlip(t, *slip); }))
                return slip;
        }
        return std::nullopt;
    }

    static std::string slipText(const LoggerFaults::StreamSlip& s)
    {
        return "byte " + std::to_string(s.lostAt) + " of sector " + std::to_string(s.lostIn) + " lost, " + hex(s.value) +
            " gained before byte " + std::to_string(s.gainedAt) + " of sector " + std::to_string(s.gainedIn);
    }

    bool slip(DrawnFault& fault)
    {
        LoggerFaults& f = faultsOf(fault.logger);
        if (!f.streamSlips.empty() || !f.streamFaults.empty() || !streams(fault.logger))
            return false;
        const std::optional<LoggerFaults::StreamSlip> slip = drawOtherSlip(fault.logger, {});
        if (!slip)
            return false;
        f.streamSlips.push_back(*slip);
        fault.text = "stream slips: " + slipText(*slip);
        return true;
    }

    // The first read and those after it each go wrong in a way of their own, or one of them
    // comes whole: a clean first read whose logger then reads again (its stop sector one short
    // of its stream), other slips on two or three reads, a clean read between two that slip, a
    // second read with a stray byte or one that stops.
    bool reads(DrawnFault& fault)
    {
        LoggerFaults& f = faultsOf(fault.logger);
        if (!f.streamSlips.empty() || !f.streamFaults.empty() || !streams(fault.logger))
            return false;
        const LoggerOutcome& clean = cleanOf(fault.logger);
        std::vector<LoggerFaults::StreamSlip> taken;
        const auto nextSlip = [&]() -> std::optional<LoggerFaults::StreamFaults> {
            const std::optional<LoggerFaults::StreamSlip> slip = drawOtherSlip(fault.logger, taken);
            if (!slip)
                return std::nullopt;
            taken.push_back(*slip);
            LoggerFaults::StreamFaults faults;
            faults.slip = slip;
            return faults;
        };
        std::deque<LoggerFaults::StreamFaults> reads;
        std::ostringstream text;
        // Where the byte before each counter reads 0 (a 10-bit sector whose spare bytes are 00),
        // a stream a byte late reads every counter below 256 as 0, and such counters hold
        // together: that is the read most worth drawing there.
        const emulator::RecordingMemory& memory = *clean.memory;
        const emulator::SectorFormat& format = memory.format();
        const bool countersReadAsZeroWhenLate = format.bytesPerSample == 4 && format.unwrittenByte == 0 &&
            format.temperature != emulator::SectorFormat::Temperature::Bytes250And251 &&
            !format.magnetometerAndBarometer &&
            memory.firstSampleOf(std::min<std::uint32_t>(kLateHeadSectors + 1, memory.sectorCount())) <
                kCounterLowByteSamples;
        const std::size_t shape =
            draws_.weighted({22, 17, 13, 13, 10, 10, countersReadAsZeroWhenLate ? 80.0 : 10.0, 12, 15});
        if (shape == 6)
            return lateHead(fault, clean);
        if (shape == 7)
            return slippedAlikeAtTheEnd(fault, clean);
        if (shape == 8)
            return slipAmongSamplesOnALaterRead(fault);
        // A clean first read that is read again: its stop sector told short by more sectors than
        // the flashes its accounts may be out by.
        std::optional<std::uint32_t> shortBy;
        if (shape == 3 && clean.sectors >= 8 && !f.reportedStopSector) {
            const auto by = static_cast<std::uint32_t>(draws_.between(3, 5));
            if (accountsShowShortStop(clean, clean.sectors - 1 - by))
                shortBy = by;
        }
        const bool shortStop = shortBy.has_value();
        if (shortStop) {
            const std::uint32_t by = *shortBy;
            f.reportedStopSector = clean.sectors - 1 - by;
            reads.emplace_back();
            text << "its stop sector told " << by << " short, a whole first read;";
            fault.from = 1;
        }
        const std::size_t slipping = shape == 1 ? 3 : shape == 2 || shortStop ? 2 : shape == 0 ? 2 : 1;
        for (std::size_t n = 0; n < slipping; ++n) {
            if (shape == 2 && n == 1)
                reads.emplace_back();  // a whole read between two that slip
            const std::optional<LoggerFaults::StreamFaults> next = nextSlip();
            if (!next)
                return false;
            reads.push_back(*next);
        }
        if (shape == 4) {
            LoggerFaults::StreamFaults strayOn;
            strayOn.stray = LoggerFaults::StrayStreamByte{static_cast<std::uint32_t>(draws_.below(clean.sectors)),
                                                          static_cast<std::uint8_t>(draws_.between(0, 255))};
            reads.push_back(strayOn);
        } else if (shape == 5) {
            LoggerFaults::StreamFaults stops;
            stops.stopAfterSectors = static_cast<std::uint32_t>(draws_.below(clean.sectors));
            reads.push_back(stops);
        }
        for (std::size_t n = 0; n < reads.size(); ++n) {
            const LoggerFaults::StreamFaults& r = reads[n];
            text << (n == 0 && !shortStop ? "" : " ") << "read " << n + 1 << ": ";
            if (r.slip)
                text << slipText(*r.slip);
            else if (r.stray)
                text << "a stray byte " << hex(r.stray->value) << " before sector " << r.stray->beforeSector;
            else if (r.stopAfterSectors)
                text << "stops after " << *r.stopAfterSectors << " sectors";
            else
                text << "whole";
            text << ";";
        }
        f.streamFaults = std::move(reads);
        fault.text = text.str();
        fault.text.pop_back();
        return true;
    }

    // Two reads that each lose a byte in the last few sectors, one of them the first byte of a
    // sector, and gain the same one at the very end, and a whole third: from that sector on both
    // reads are the stream a byte early, alike, and two reads that agree on those sectors are no
    // proof of them. Drawn where those sectors hold few LED flashes (samples that move, not long
    // runs of still ones): the recording's LED-flash count then still follows the last counter
    // before them, and only their own counters, out of line, tell the slip.
    bool slippedAlikeAtTheEnd(DrawnFault& fault, const LoggerOutcome& clean)
    {
        constexpr std::uint32_t kLastSectors = 3;
        constexpr std::uint32_t kFewFlashes = 3;
        if (clean.sectors < kLastSectors + 2)
            return false;
        const std::uint32_t last = clean.sectors - 1;
        const auto value = static_cast<std::uint8_t>(draws_.between(0, 255));
        const auto earlierIn = last - static_cast<std::uint32_t>(draws_.between(1, kLastSectors));
        LoggerFaults::StreamSlip earlier{earlierIn, draws_.below(kSectorBytes), last, kSectorBytes - 1, value};
        const emulator::RecordingMemory& memory = *clean.memory;
        const std::uint32_t lastCounter = memory.sensors(last).ledFlashCounter;
        std::vector<std::uint32_t> laterFrom;
        for (std::uint32_t in = earlierIn + 1; in <= last; ++in)
            if (lastCounter - memory.sensors(in - 1).ledFlashCounter <= kFewFlashes)
                laterFrom.push_back(in);
        if (laterFrom.empty())
            return false;
        const std::uint32_t laterIn = laterFrom[draws_.below(laterFrom.size())];
        LoggerFaults::StreamSlip later{laterIn, 0, last, kSectorBytes - 1, value};
        if (!movesACounter(earlier, *clean.memory) || !movesACounter(later, *clean.memory))
            return false;
        LoggerFaults::StreamFaults one, two;
        const bool earlierFirst = draws_.chance(0.5);
        one.slip = earlierFirst ? earlier : later;
        two.slip = earlierFirst ? later : earlier;
        faultsOf(fault.logger).streamFaults = {one, two, LoggerFaults::StreamFaults{}};
        fault.text = "read 1: " + slipText(*one.slip) + "; read 2: " + slipText(*two.slip) + "; read 3: whole";
        return true;
    }

    // One or two reads that slip, then one with a slip among the samples of one sector: that read
    // holds together, and only the reads before it say that it is not the logger's stream.
    bool slipAmongSamplesOnALaterRead(DrawnFault& fault)
    {
        // Only where the download's first read is the logger's first stream: the search for the
        // last sector of a bad-stopped logger streams before it, and a first read that holds
        // together is kept.
        if (cleanOf(fault.logger).streams != 1)
            return false;
        const std::optional<LoggerFaults::StreamSlip> among = drawSlipAmongSamples(cleanOf(fault.logger));
        if (!among)
            return false;
        std::vector<LoggerFaults::StreamSlip> taken;
        std::deque<LoggerFaults::StreamFaults> reads;
        std::ostringstream text;
        const std::size_t before = draws_.chance(0.7) ? 1 : 2;
        for (std::size_t n = 0; n < before; ++n) {
            const std::optional<LoggerFaults::StreamSlip> slip = drawOtherSlip(fault.logger, taken);
            if (!slip)
                return false;
            taken.push_back(*slip);
            reads.emplace_back().slip = slip;
            text << "read " << n + 1 << ": " << slipText(*slip) << "; ";
        }
        reads.emplace_back().slip = among;
        text << "read " << before + 1 << ": " << slipText(*among) << " (among its samples)";
        faultsOf(fault.logger).streamFaults = std::move(reads);
        fault.text = text.str();
        return true;
    }

    // A first read that slips further on, and a second a byte late over a few sectors near the
    // head of the stream: in a short recording the counters there are below 256 and, read a byte
    // late, read as zero, which holds together; only the first read tells that it slipped.
    bool lateHead(DrawnFault& fault, const LoggerOutcome& clean)
    {
        // From the head: a counter read as 0 after one that was not would go back.
        const auto sectors = static_cast<std::uint32_t>(draws_.between(1, kLateHeadSectors));
        LoggerFaults::StreamSlip late;
        late.gainedIn = 0;
        late.gainedAt = draws_.below(kSectorBytes);
        late.lostIn = sectors;
        late.lostAt = draws_.below(kSectorBytes);
        late.value = static_cast<std::uint8_t>(draws_.between(0, 255));
        if (late.lostIn >= clean.sectors)
            return false;
        std::optional<LoggerFaults::StreamSlip> first;
        for (int tries = 0; tries < kTries && !first; ++tries) {
            const std::optional<LoggerFaults::StreamSlip> slip = drawOtherSlip(fault.logger, {late});
            if (slip && std::min(slip->lostIn, slip->gainedIn) > late.lostIn)
                first = slip;
        }
        if (!first)
            return false;
        LoggerFaults::StreamFaults firstRead, secondRead;
        firstRead.slip = first;
        secondRead.slip = late;
        faultsOf(fault.logger).streamFaults = {firstRead, secondRead};
        fault.text = "read 1: " + slipText(*first) + "; read 2 a byte late from its head to sector " +
            std::to_string(late.lostIn) + ": " + slipText(late);
        return true;
    }

    bool unplug(DrawnFault& fault)
    {
        if (result_.faults.unplug)
            return false;
        std::vector<std::size_t> calls;
        for (std::size_t call = 0; call < twin_.calls.size(); ++call)
            if (twin_.calls[call] > 0)
                calls.push_back(call);
        if (calls.empty())
            return false;
        Unplug u;
        u.logger = fault.logger;
        const std::size_t call = calls[draws_.below(calls.size())];
        u.call = static_cast<ftdi::emu::DriverCall>(call);
        u.nth = static_cast<int>(draws_.between(1, static_cast<std::int64_t>(twin_.calls[call])));
        result_.faults.unplug = u;
        fault.text = std::string("unplugged at ") + driverCallName(u.call) + " number " + std::to_string(u.nth) +
            " (of " + std::to_string(twin_.calls[call]) + " on the clean road)";
        return true;
    }

    // Readings that wander within the battery's tolerance; or one reading of the test garbled
    // high, so that it alone says the battery is not connected and the logger is tested again,
    // and garbles in that second test.
    bool battery(DrawnFault& fault)
    {
        std::uint8_t& jitter = result_.faults.batteryJitter[fault.logger];
        const LoggerDraw& drawn = road_.loggers[fault.logger];
        const std::uint32_t asked = requestsOf(fault.logger)[emulator::protocol::kReadBattery];
        const bool garbled = std::any_of(faultsOf(fault.logger).garbleReplies.begin(),
                                         faultsOf(fault.logger).garbleReplies.end(),
                                         [](const auto& g) { return g.command == emulator::protocol::kReadBattery; });
        // A garbled reading the test takes: above what the battery reads, below what the reply
        // can carry (the test asks again for a reading of 210 or more).
        const std::int64_t lowestHigh = std::int64_t{drawn.battery} + drawn.batteryWander + kSpreadBeyondSteady;
        const bool retest = !draws_.chance(0.35);
        if (!retest || asked < kBatteryTestReadings || garbled || lowestHigh > kHighestReading ||
            drawn.health == BatteryHealth::NotConnected) {
            if (jitter > 0)
                return false;
            // Within the battery's own tolerance: wider wandering is what a battery that is not
            // connected does, which the road draws as such.
            jitter = static_cast<std::uint8_t>(draws_.between(1, 2));
            fault.text = "battery readings wander by up to " + std::to_string(jitter);
            fault.command = emulator::protocol::kReadBattery;
            return true;
        }
        // The test's readings are the logger's last twenty requests of 'r' on the clean road; the
        // last of them is not judged.
        const auto reading = static_cast<std::uint32_t>(draws_.between(0, kBatteryTestReadings - 2));
        LoggerFaults::GarbleReply g{emulator::protocol::kReadBattery, 1, 0};
        g.skip = static_cast<int>(asked - kBatteryTestReadings + reading);
        const auto high = static_cast<std::uint8_t>(draws_.between(lowestHigh, kHighestReading));
        g.sequence.push_back(high);
        const auto retestFrom = static_cast<std::uint32_t>(draws_.between(0, kBatteryTestReadings - 2));
        for (std::uint32_t r = static_cast<std::uint32_t>(g.skip) + 1; r < asked + retestFrom; ++r)
            g.sequence.push_back(std::nullopt);
        std::ostringstream text;
        text << "battery reading " << reading + 1 << " of the test garbled to " << int{high}
             << ", and from reading " << retestFrom + 1 << " of the test made again:";
        const std::string pattern = drawPattern();
        std::array<std::uint8_t, 3> values{};
        for (std::size_t i = 0; i < values.size(); ++i) {
            // Put in place, never an honest reading: far below any battery drawn, or above the
            // battery's own; each letter its own value.
            do {
                values[i] = draws_.chance(0.5) ? static_cast<std::uint8_t>(draws_.between(0, kLowestGarble))
                                               : static_cast<std::uint8_t>(draws_.between(lowestHigh, kHighestReading));
            } while (std::find(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(i), values[i]) !=
                     values.begin() + static_cast<std::ptrdiff_t>(i));
        }
        for (char letter : pattern) {
            if (letter == 'W') {
                g.sequence.push_back(std::nullopt);
                text << " whole";
            } else {
                const std::uint8_t value = values[static_cast<std::size_t>(letter - 'X')];
                g.sequence.push_back(value);
                text << " " << int{value};
            }
        }
        fault.text = text.str();
        fault.command = emulator::protocol::kReadBattery;
        fault.requestsBefore = static_cast<std::uint32_t>(g.skip);
        faultsOf(fault.logger).garbleReplies.push_back(std::move(g));
        return true;
    }

    // What the emulated logger itself can do wrong.
    bool loggerFault(DrawnFault& fault)
    {
        LoggerFaults& f = faultsOf(fault.logger);
        const LoggerOutcome& clean = cleanOf(fault.logger);
        switch (draws_.weighted({25, 25, 30, 20})) {
        case 0:
            if (f.parameterWritesIgnored)
                return false;
            f.parameterWritesIgnored = true;
            fault.text = "its parameter block does not take what is written to it";
            fault.command = static_cast<std::uint8_t>(emulator::protocol::kTag[0]);
            return true;
        case 1:
            if (f.startBlockEchoGarbled)
                return false;
            f.startBlockEchoGarbled = true;
            fault.text = "its echo of the start block comes back garbled";
            fault.command = emulator::protocol::kWriteStartBlock;
            return true;
        case 2: {
            if (f.reportedStopSector || clean.sectors == 0)
                return false;
            const std::uint32_t stop = clean.sectors - 1;
            std::uint32_t told = stop;
            switch (draws_.weighted({40, 40, 20})) {
            case 0: told = stop + static_cast<std::uint32_t>(draws_.between(1, 3)); break;
            case 1: told = stop - static_cast<std::uint32_t>(draws_.between(0, std::min<std::int64_t>(3, stop))); break;
            default: told = static_cast<std::uint32_t>(draws_.between(0, 2 * std::int64_t{stop} + 8)); break;
            }
            // A stop told short or long that every account bears out is left out (residuals()).
            if (told == stop || (told < stop && !accountsShowShortStop(clean, told)))
                told = stop + 1;
            if (told > stop && !accountsShowLongStop(clean, told))
                return false;
            f.reportedStopSector = told;
            fault.text = "it tells its stop sector as " + std::to_string(told) + " (it is " + std::to_string(stop) + ")";
            fault.command = clean.badStopped ? emulator::protocol::kReadStopSectorBadStop
                                             : emulator::protocol::kReadStopSector;
            return true;
        }
        default: {
            if (f.stopStreamingAfterSectors || !streams(fault.logger))
                return false;
            f.stopStreamingAfterSectors = static_cast<std::uint32_t>(draws_.below(clean.sectors));
            fault.text = "its stream stops for good after " + std::to_string(*f.stopStreamingAfterSectors) + " sectors";
            fault.command = emulator::protocol::kStreamSectors;
            return true;
        }
        }
    }

    // A logger pulled out while stage 0 reads the ports, and another (or the same one) plugged
    // in: at the same driver call, so that the count of ports stays the same, or a few calls
    // later; into the port it left or another.
    bool swap(DrawnFault& fault)
    {
        if (result_.faults.swap)
            return false;
        std::vector<ftdi::emu::DriverCall> calls;
        for (const ftdi::emu::DriverCall call : kStage0Calls)
            if (twin_.stage0Calls[static_cast<std::size_t>(call)] > 0)
                calls.push_back(call);
        if (calls.empty())
            return false;
        Swap s;
        s.out = fault.logger;
        s.outCall = calls[draws_.below(calls.size())];
        const std::uint64_t inStage0 = twin_.stage0Calls[static_cast<std::size_t>(s.outCall)];
        s.outNth = static_cast<int>(draws_.between(1, static_cast<std::int64_t>(inStage0)));
        s.again = draws_.chance(0.35);
        s.inCall = s.outCall;
        switch (draws_.weighted({50, 30, 20})) {
        case 0: s.inNth = s.outNth; break;
        case 1: s.inNth = s.outNth + 1; break;
        default: s.inNth = s.outNth + static_cast<int>(draws_.between(2, 4)); break;
        }
        const auto loggers = static_cast<unsigned>(road_.loggers.size());
        const bool samePort = draws_.chance(0.5);
        if (road_.dock())
            s.inPort = samePort || loggers >= kDockSlots
                ? static_cast<unsigned>(s.out + 1)
                : static_cast<unsigned>(draws_.between(loggers + 1, kDockSlots));
        else
            s.inPort = samePort ? 1u : static_cast<unsigned>(draws_.between(2, kRootPorts));
        std::ostringstream text;
        text << "pulled out at " << driverCallName(s.outCall) << " number " << s.outNth << " of stage 0, and ";
        if (s.again) {
            text << "plugged in again";
        } else {
            result_.faults.spare = drawSpareLogger(draws_, road_.loggers.size());
            text << serialOf(*result_.faults.spare) << " (" << describe(*result_.faults.spare) << ") plugged in";
        }
        text << " at number " << s.inNth << ", into " << (road_.dock() ? "slot " : "port ") << s.inPort;
        result_.faults.swap = s;
        fault.text = text.str();
        return true;
    }

    // Bytes the program writes to the logger, lost or garbled on their way: anywhere, or among
    // the last it writes (the set-up).
    bool host(DrawnFault& fault)
    {
        LoggerFaults& f = faultsOf(fault.logger);
        const std::uint32_t written = cleanOf(fault.logger).hostBytes;
        if (written == 0 || !f.hostBytes.empty())
            return false;
        const std::size_t count = 1 + draws_.weighted({60, 25, 15});
        const std::set<std::uint32_t> untold = untoldCommits(cleanOf(fault.logger));
        std::ostringstream text;
        std::set<std::uint32_t> taken;
        for (std::size_t n = 0; n < count; ++n) {
            const bool late = draws_.chance(0.5);
            const std::int64_t from = late ? std::max<std::int64_t>(1, std::int64_t{written} - 60) : 1;
            const auto at = static_cast<std::uint32_t>(draws_.between(from, written));
            const std::uint8_t flip = draws_.chance(0.3) ? std::uint8_t{0} : drawMask();
            if (untold.contains(at) || !taken.insert(at).second)
                continue;
            f.hostBytes.push_back({at, flip, true});
            text << (n ? "; " : "") << "byte " << at << " of " << written << " written to it "
                 << (flip ? "garbled (^" + hex(flip) + ")" : std::string("lost"));
        }
        if (taken.empty())
            return false;
        fault.from = *taken.begin();
        fault.text = text.str();
        return true;
    }

    // The commits of a set-up whose loss nothing the logger holds after could tell: it held no
    // recording, the program read no set-up history of it, and it already held the very start
    // it was sent.
    static std::set<std::uint32_t> untoldCommits(const LoggerOutcome& clean)
    {
        constexpr std::size_t kStartHeldBytes = 7;
        const bool startAlreadyHeld = std::equal(clean.before.startBlock.begin(),
                                                 clean.before.startBlock.begin() + kStartHeldBytes,
                                                 clean.after.startBlock.begin());
        if (clean.before.holdsRecording || clean.requests['H'] != 0 || !startAlreadyHeld)
            return {};
        return {clean.commits.begin(), clean.commits.end()};
    }

    // A reply the host confirms by reading it again as the logger's recording is looked at, or
    // the accelerations, which it takes as they come: where a reply made whole early, and replies
    // shifted alike behind it, would be believed.
    const Reply* drawBelievedReply(std::size_t logger)
    {
        static const std::vector<std::pair<std::uint8_t, double>> favoured{
            {'x', 4}, {'g', 3}, {'z', 3}, {'j', 3}, {'H', 2}, {'i', 2}, {'l', 8}};
        std::vector<std::uint8_t> commands;
        std::vector<double> weights;
        for (const auto& [command, weight] : favoured) {
            if (requestsOf(logger)[command] == 0)
                continue;
            commands.push_back(command);
            weights.push_back(weight);
        }
        if (commands.empty() || draws_.chance(0.2))
            return drawReply(logger, 2);
        const std::uint8_t command = commands[draws_.weighted(weights)];
        return &*std::find_if(replies().begin(), replies().end(), [&](const Reply& r) { return r.command == command; });
    }

    // A logger whose every reply ends late, and a byte like the last of one reply (the end of a
    // reply sent again) a few milliseconds behind its request, so just behind that reply's head,
    // or later while the reply waits for its own last byte: the reply is whole early and right,
    // and its own last byte then heads the next reply, and so on, each shifted alike. More stale
    // bytes behind it are left over once a reply taken as it comes is whole.
    bool staleLikeALastByte(DrawnFault& fault)
    {
        const Reply* reply = drawBelievedReply(fault.logger);
        if (!reply)
            return false;
        LoggerFaults& f = faultsOf(fault.logger);
        std::ostringstream text;
        if (f.lastByteDelay == platform::Clock::duration::zero()) {
            const milliseconds late(draws_.between(100, 4000));
            f.lastByteDelay = late;
            text << "the last byte of every reply late by " << secondsText(late) << ", and ";
        }
        LoggerFaults::NoiseAfterRequest noise;
        noise.command = reply->command;
        // Often the command's last request, whose stale bytes are still on the line as it ends.
        const std::uint32_t requests = requestsOf(fault.logger)[reply->command];
        noise.request = draws_.chance(0.4) ? requests : static_cast<std::uint32_t>(draws_.between(1, requests));
        // Just behind the head, or at any time while the reply waits for its own last byte.
        const auto wait = std::chrono::duration_cast<milliseconds>(f.lastByteDelay).count();
        noise.delay = milliseconds(draws_.chance(0.5) ? draws_.between(1, 5) : draws_.between(6, wait - 50));
        noise.likeLastReplyByte = true;
        text << "a byte like the last of its reply";
        if (draws_.chance(0.5)) {
            const std::int64_t more = draws_.between(1, 2);
            text << " and bytes";
            for (std::int64_t i = 0; i < more; ++i) {
                noise.bytes.push_back(static_cast<std::uint8_t>(draws_.between(0, 255)));
                text << " " << hex(noise.bytes.back());
            }
        }
        text << " come " << std::chrono::duration_cast<milliseconds>(noise.delay).count() << " ms after request "
             << noise.request << " of " << commandText(reply->command);
        fault.command = reply->command;
        fault.requestsBefore = noise.request - 1;
        fault.text = text.str();
        f.noiseAfterRequests.push_back(std::move(noise));
        return true;
    }

    // Bytes that come long after a request: in the pause before the next job, or among its replies.
    bool stale(DrawnFault& fault)
    {
        if (draws_.chance(0.4))
            return staleLikeALastByte(fault);
        const Reply* reply = drawReply(fault.logger, 1);
        if (!reply)
            return false;
        LoggerFaults::NoiseAfterRequest noise;
        noise.command = reply->command;
        noise.request = static_cast<std::uint32_t>(draws_.between(1, requestsOf(fault.logger)[reply->command]));
        switch (draws_.weighted({40, 40, 20})) {
        case 0: noise.delay = milliseconds(draws_.between(100, 1500)); break;
        case 1: noise.delay = milliseconds(draws_.between(1500, 12000)); break;
        default: noise.delay = milliseconds(draws_.between(12000, 40000)); break;
        }
        const std::int64_t bytes = draws_.between(1, 3);
        std::ostringstream text;
        text << "bytes";
        for (std::int64_t i = 0; i < bytes; ++i) {
            noise.bytes.push_back(static_cast<std::uint8_t>(draws_.between(0, 255)));
            text << " " << hex(noise.bytes.back());
        }
        text << " come " << secondsText(std::chrono::duration_cast<milliseconds>(noise.delay)) << " after its request "
             << noise.request << " of " << commandText(reply->command);
        fault.command = reply->command;
        fault.requestsBefore = noise.request - 1;
        fault.text = text.str();
        faultsOf(fault.logger).noiseAfterRequests.push_back(std::move(noise));
        return true;
    }

    // The upload of the logger's files: no answer, an error, a success with an empty body, or a
    // byte of its file changed on the disk after it was written.
    bool cloud(DrawnFault& fault)
    {
        if (result_.faults.cloud || cleanOf(fault.logger).uploads == 0)
            return false;
        CloudFault c;
        c.logger = fault.logger;
        c.kind = static_cast<CloudFault::Kind>(draws_.weighted({25, 25, 20, 30}));
        switch (c.kind) {
        case CloudFault::Kind::NoAnswer: fault.text = "the cloud does not answer its upload"; break;
        case CloudFault::Kind::Error: fault.text = "the cloud answers its upload with an error"; break;
        case CloudFault::Kind::EmptyBody: fault.text = "the cloud answers its upload with a success of no bytes"; break;
        case CloudFault::Kind::BytesChanged:
            c.byte = static_cast<std::size_t>(draws_.between(0, 4095));
            fault.text = "its file changes on the disk before the upload, byte " + std::to_string(c.byte) +
                " from its end";
            break;
        }
        result_.faults.cloud = c;
        return true;
    }

    bool cancel(DrawnFault& fault)
    {
        if (result_.faults.cancel)
            return false;
        std::vector<std::size_t> calls;
        for (std::size_t call = 0; call < twin_.calls.size(); ++call)
            if (twin_.calls[call] > 0)
                calls.push_back(call);
        if (calls.empty())
            return false;
        Cancel c;
        const std::size_t call = calls[draws_.below(calls.size())];
        c.call = static_cast<ftdi::emu::DriverCall>(call);
        c.nth = static_cast<int>(draws_.between(1, static_cast<std::int64_t>(twin_.calls[call])));
        result_.faults.cancel = c;
        fault.text = std::string("the road cancelled at ") + driverCallName(c.call) + " number " +
            std::to_string(c.nth) + " (of " + std::to_string(twin_.calls[call]) + " on the clean road)";
        return true;
    }

    std::uint64_t seed_;
    SeededDraws draws_;
    const RoadDraw& road_;
    const RoadOutcome& twin_;
    std::size_t roadIndex_;
    const std::vector<bool>& holdsAnother_;
    FaultDraw result_;
};

}  // namespace

const char* nameOf(FaultKind kind)
{
    switch (kind) {
    case FaultKind::Garble: return "garble";
    case FaultKind::Late: return "late";
    case FaultKind::Cut: return "cut";
    case FaultKind::Stray: return "stray";
    case FaultKind::Slip: return "slip";
    case FaultKind::Unplug: return "unplug";
    case FaultKind::Battery: return "battery";
    case FaultKind::Logger: return "logger";
    case FaultKind::Reads: return "reads";
    case FaultKind::Swap: return "swap";
    case FaultKind::Host: return "host";
    case FaultKind::Stale: return "stale";
    case FaultKind::Cancel: return "cancel";
    case FaultKind::Cloud: return "cloud";
    case FaultKind::Many: return "many";
    }
    return "?";
}

FaultDraw drawFaults(std::uint64_t seed, const RoadDraw& road, const RoadOutcome& twin, std::size_t roadIndex,
                     const std::vector<bool>& holdsAnother)
{
    return FaultDrawer(seed, road, twin, roadIndex, holdsAnother).draw();
}

bool cameIntoPlay(const DrawnFault& fault, const FaultDraw& draw, const RoadOutcome& faulty)
{
    if (fault.kind == FaultKind::Many) {
        std::set<std::size_t> loggers;
        for (const DrawnFault& other : draw.drawn)
            if (other.kind != FaultKind::Many && cameIntoPlay(other, draw, faulty))
                loggers.insert(other.logger);
        return loggers.size() >= 4;
    }
    const LoggerOutcome& logger = faulty.loggers.at(fault.logger);
    const LoggerFaults& left = logger.faultsLeft;
    switch (fault.kind) {
    case FaultKind::Stray: return !left.strayStreamByte;
    case FaultKind::Slip: return left.streamSlips.size() < draw.faults.loggers.at(fault.logger).streamSlips.size();
    case FaultKind::Reads: return logger.streams > fault.from;
    case FaultKind::Unplug: return faulty.unplugged;
    case FaultKind::Swap: return faulty.swapped;
    case FaultKind::Cancel: return faulty.cancelled;
    case FaultKind::Host: return logger.hostBytes >= fault.from;
    case FaultKind::Cloud: return logger.uploads > 0 || !logger.changedFiles.empty();
    default: break;
    }
    if (fault.command)
        return logger.requests[*fault.command] > fault.requestsBefore;
    // A fault of every reply, or of the logger's whole line.
    return std::accumulate(logger.requests.begin(), logger.requests.end(), std::uint64_t{0}) > 0 ||
        draw.faults.loggers.at(fault.logger).silent;
}

std::string faultHelp()
{
    return "Faults, one to three a road, each on one of its loggers (in a dock of four or more, now and\n"
           "then one on each of four to eight of them):\n"
           "  garble   a byte of a reply the road asks for (the record a recording logger answers the\n"
           "           handshake with among them), reply by reply: one garble, two different ones,\n"
           "           the same one again with a whole or another reply between (X W X, X W Y X, X Y X,\n"
           "           X W X Y X), two garbles of one command one after the other, the set-up's read of\n"
           "           the parameter block garbled into the block it wants\n"
           "  late     the last byte of some replies, or of every reply, or every reply, late by up to a minute;\n"
           "           a tail given up on that comes in a later command's reply, itself a little late\n"
           "  cut      a reply cut short, a logger silent from some command on, or silent from the start\n"
           "  stray    a stray byte in the sector stream\n"
           "  slip     a byte lost and another gained in the stream (a byte late or early throughout, or\n"
           "           between two places)\n"
           "  reads    the second and third reads of a recording: other slips on two or all three, a whole\n"
           "           read between two that slip, a whole first read then slips (its stop sector told a\n"
           "           few short), a second read with a stray byte or one that stops, a second read a byte\n"
           "           late over a few sectors near the head after a first that slips further on, two\n"
           "           reads that lose a byte in the last sectors (one of them a sector's first) and gain\n"
           "           the same one at the end, a second or third read that slips among the samples of one\n"
           "           sector (back in step before its counter) after reads that slip\n"
           "  unplug   a logger pulled out at some driver call of the road; in a dock of six or more, now and\n"
           "           then during the battery test, beside a logger slow to answer it (within the command's\n"
           "           time limit) whose battery the connection could not read, which has no fault of its own\n"
           "  swap     a logger pulled out while stage 0 reads the ports and another, or the same one, plugged\n"
           "           in at the same driver call (the count of ports unchanged) or a few later, into the port\n"
           "           it left or another (alone and in a dock)\n"
           "  battery  readings that wander within the battery's tolerance; one reading garbled high, so that\n"
           "           the logger is tested again, and garbles in that test\n"
           "  logger   the logger's own: its parameter block does not take a write, its start-block echo\n"
           "           comes back garbled, it tells a wrong stop sector, its stream stops for good\n"
           "  host     bytes the program writes to a logger lost or garbled on their way\n"
           "  stale    bytes that come long after a request, between one job and the next; the last byte\n"
           "           of every reply late, and a byte like the last of one reply (now and then with one or\n"
           "           two more) just behind that reply's head, or while it waits for its own last byte\n"
           "  cancel   the user cancels the road at some driver call\n"
           "  cloud    the upload of a logger's files: the cloud does not answer (the road waits its time\n"
           "           limit), answers with an error or with a success of no bytes, or a byte of the file\n"
           "           changes on the disk between its download and its upload\n"
           "  many     faults on four to eight loggers of one dock, or the last bytes of a run of\n"
           "           battery replies later than the battery test waits for them, alike on every\n"
           "           logger of a dock; in a dock of seven or eight, often a hub that holds up the\n"
           "           battery replies of every logger so, most of them slow to answer as well\n"
           "Batteries are drawn in good order, low, or not connected (readings that sweep a wide band).\n" +
        residuals();
}

std::string residuals()
{
    return "Left out, since no rule without a checksum can see them (each could be an honest logger's):\n"
           "  - the same garble of one reply twice in a row: two replies alike are how a value is known;\n"
           "  - two last bytes of one command's replies later than its time limit, the second later than\n"
           "    the guard behind a reply in doubt: the first, given up on, comes and shifts the replies\n"
           "    behind it, and until the second comes they read as whole ones after a byte lost, which is\n"
           "    how a torn reply is left behind without waiting out the longest delay;\n"
           "  - one garbled sample byte in a stream whose sector counters hold together: a recording that\n"
           "    holds together is read once, and nothing but a checksum covers its samples;\n"
           "  - a slip that changes no sector counter (back in step before the next one, or shifting\n"
           "    bytes that read the same) on a first read: only sample bytes move, and the stream holds\n"
           "    together;\n"
           "  - the same slip on two reads: two reads that agree are how a recording is known;\n"
           "  - a stop sector told short where every account the logger gives bears it out: a bad-stopped\n"
           "    logger's flash count comes from the sector it names, and elsewhere the sectors left out\n"
           "    make the LED flash no more than an honest flash count runs ahead; the memory after the\n"
           "    stop sector says nothing, since an older recording may lie there;\n"
           "  - a stop sector told long into an older recording that lies past the stop, where that\n"
           "    recording's counters do not go on from the recording's own as its samples would: the\n"
           "    stream then reads as one that slipped the same way on both reads;\n"
           "  - the commit of a set-up lost or garbled on its way to a logger that holds no recording,\n"
           "    keeps no set-up history the program reads and already holds the very start it is sent:\n"
           "    the logger then holds just what the commit would have left, but for its own counts;\n"
           "  - a byte the program writes that the logger takes as a command, garbled into a command\n"
           "    that writes to the logger (file code, start block, clock, serial digits, tagged\n"
           "    command): the logger takes the bytes written next as what it is to hold, a recording's\n"
           "    file code or a set-up among them. A byte it takes as what it is to hold is garbled\n"
           "    like any other.\n";
}

}  // namespace kiv::tools::sim
