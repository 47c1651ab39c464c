#include "tools/SimulatedFaults.h"

#include <algorithm>
#include <chrono>
#include <numeric>
#include <optional>
#include <sstream>

#include "tools/SeededDraws.h"

namespace kiv::tools::sim {

namespace {

using emulator::LoggerFaults;
using std::chrono::milliseconds;

constexpr std::uint64_t kFaultStream = 0x4661756C74447261ull;
constexpr std::size_t kSectorBytes = 256;
constexpr std::size_t kCounterFirst = 252, CounterLast = 254;
constexpr int kTries = 20;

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
    FaultDrawer(std::uint64_t seed, const RoadDraw& road, const RoadOutcome& twin)
        : draws_(seed, kFaultStream), road_(road), twin_(twin)
    {
        result_.faults.loggers.resize(road.loggers.size());
        result_.faults.batteryJitter.resize(road.loggers.size(), 0);
    }

    FaultDraw draw()
    {
        const std::size_t count = 1 + draws_.weighted({55, 30, 15});
        for (std::size_t n = 0; n < count; ++n) {
            const std::size_t logger = draws_.below(road_.loggers.size());
            add(static_cast<FaultKind>(draws_.weighted({30, 12, 12, 8, 18, 10, 10})), logger);
        }
        return std::move(result_);
    }

private:
    void add(FaultKind kind, std::size_t logger)
    {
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
        }
        if (!drawn) {
            // A fault its logger cannot take again on this road (a second unplug, a second slip
            // of one stream): a garble in its place.
            if (kind != FaultKind::Garble)
                add(FaultKind::Garble, logger);
            return;
        }
        result_.drawn.push_back(std::move(fault));
    }

    LoggerFaults& faultsOf(std::size_t logger) { return result_.faults.loggers[logger]; }
    const std::array<std::uint32_t, 256>& requestsOf(std::size_t logger) const
    {
        return twin_.loggers[logger].requests;
    }

    // A reply the logger gave on its clean road, at least `minBytes` long; none when it gave none.
    const Reply* drawReply(std::size_t logger, std::size_t minBytes, bool notGarbledYet = false)
    {
        std::vector<const Reply*> candidates;
        std::vector<double> weights;
        for (const Reply& reply : replies()) {
            if (requestsOf(logger)[reply.command] == 0 || reply.bytes < minBytes)
                continue;
            if (notGarbledYet && std::any_of(faultsOf(logger).garbleReplies.begin(),
                                             faultsOf(logger).garbleReplies.end(),
                                             [&](const LoggerFaults::GarbleReply& g) { return g.command == reply.command; }))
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
    // Never one garble twice in a row, nor one garble more than twice.
    std::string drawPattern()
    {
        switch (draws_.weighted({20, 10, 20, 10, 10, 30})) {
        case 0: return "X";
        case 1: return "XY";
        case 2: return "XWX";
        case 3: return "XWYX";
        case 4: return "XYX";
        default: break;
        }
        std::string pattern = "X";
        const std::size_t length = static_cast<std::size_t>(draws_.between(2, 6));
        while (pattern.size() < length) {
            if (draws_.chance(0.35)) {
                pattern += 'W';
                continue;
            }
            std::string letters;
            for (char letter : std::string("XYZ"))
                if (letter != pattern.back() && std::count(pattern.begin(), pattern.end(), letter) < 2)
                    letters += letter;
            if (letters.empty())
                break;
            pattern += letters[draws_.below(letters.size())];
        }
        while (pattern.back() == 'W')
            pattern.pop_back();
        return pattern;
    }

    bool garble(DrawnFault& fault)
    {
        // One garble per command of a logger: two side by side could make two replies in a row
        // the same wrong reply.
        const Reply* reply = drawReply(fault.logger, 1, true);
        if (!reply)
            return false;
        LoggerFaults::GarbleReply g{reply->command, drawByte(*reply), 0};
        g.flip = true;
        g.skip = static_cast<int>(draws_.below(requestsOf(fault.logger)[reply->command]));
        const std::string pattern = drawPattern();
        std::array<std::uint8_t, 3> masks{};
        for (std::size_t i = 0; i < masks.size(); ++i) {
            do {
                masks[i] = drawMask();
            } while (std::find(masks.begin(), masks.begin() + static_cast<std::ptrdiff_t>(i), masks[i]) !=
                     masks.begin() + static_cast<std::ptrdiff_t>(i));
        }
        std::ostringstream text;
        text << "garble of " << commandText(reply->command) << " byte " << g.at << " from its request "
             << g.skip + 1 << " on:";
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
    // test); sometimes anywhere up to 20 s.
    milliseconds drawDelay()
    {
        switch (draws_.weighted({35, 35, 30})) {
        case 0: return milliseconds(draws_.between(50, 2000));
        case 1: return milliseconds(draws_.between(8000, 13000));
        default: return milliseconds(draws_.between(50, 20000));
        }
    }

    bool late(DrawnFault& fault)
    {
        LoggerFaults& f = faultsOf(fault.logger);
        std::ostringstream text;
        switch (draws_.weighted({35, 30, 20, 15})) {
        case 0:
        case 1: {
            const Reply* reply = drawReply(fault.logger, 2);
            if (!reply || f.lateLastByte || f.lateLastBytes)
                return false;
            fault.command = reply->command;
            if (draws_.chance(0.55)) {
                const LoggerFaults::LateLastByte late{reply->command, drawDelay(),
                                                      static_cast<int>(draws_.between(1, 3))};
                text << "last byte of " << late.replies << " " << commandText(reply->command) << " repl"
                     << (late.replies == 1 ? "y" : "ies") << " late by "
                     << secondsText(std::chrono::duration_cast<milliseconds>(late.delay));
                f.lateLastByte = late;
            } else {
                LoggerFaults::LateLastBytes late{reply->command, {}};
                text << "last byte of " << commandText(reply->command) << " replies late by";
                const std::int64_t n = draws_.between(2, 4);
                for (std::int64_t i = 0; i < n; ++i) {
                    late.delays.push_back(drawDelay());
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

    bool stray(DrawnFault& fault)
    {
        LoggerFaults& f = faultsOf(fault.logger);
        const std::uint32_t sectors = twin_.loggers[fault.logger].sectors;
        if (f.strayStreamByte || sectors == 0 || twin_.loggers[fault.logger].streams == 0)
            return false;
        f.strayStreamByte = LoggerFaults::StrayStreamByte{static_cast<std::uint32_t>(draws_.below(sectors)),
                                                          static_cast<std::uint8_t>(draws_.between(0, 255))};
        fault.text = "a stray byte " + hex(f.strayStreamByte->value) + " before sector " +
            std::to_string(f.strayStreamByte->beforeSector) + " of the stream";
        return true;
    }

    // Whether a slip changes some sector counter of the logger's stream: one back in step before
    // the next counter, or whose shifted counter bytes happen to read the same, leaves only sample
    // bytes out of place, which nothing but a checksum would see.
    static bool movesACounter(const LoggerFaults::StreamSlip& slip, const emulator::RecordingMemory& memory)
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
            for (std::size_t at = kCounterFirst; at <= CounterLast; ++at) {
                const std::size_t p = sector * kSectorBytes + at;
                if (p >= first && p <= last && slipped(p) != original(p))
                    return true;
            }
        }
        return false;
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
                const LoggerFaults::StreamSlip drawn{static_cast<std::uint32_t>(draws_.below(sectors)),
                                                     draws_.below(kSectorBytes),
                                                     static_cast<std::uint32_t>(draws_.below(sectors)),
                                                     draws_.below(kSectorBytes), value};
                if (movesACounter(drawn, memory))
                    slip = drawn;
            }
            break;
        }
        if (slip && !movesACounter(*slip, memory))
            slip.reset();
        return slip;
    }

    static std::string slipText(const LoggerFaults::StreamSlip& s)
    {
        return "byte " + std::to_string(s.lostAt) + " of sector " + std::to_string(s.lostIn) + " lost, " + hex(s.value) +
            " gained before byte " + std::to_string(s.gainedAt) + " of sector " + std::to_string(s.gainedIn);
    }

    bool slip(DrawnFault& fault)
    {
        LoggerFaults& f = faultsOf(fault.logger);
        const LoggerOutcome& clean = twin_.loggers[fault.logger];
        const std::uint32_t sectors = clean.sectors;
        if (!f.streamSlips.empty() || sectors == 0 || clean.streams == 0 || !clean.memory)
            return false;
        const std::optional<LoggerFaults::StreamSlip> slip = drawSlip(sectors, *clean.memory);
        if (!slip)
            return false;
        f.streamSlips.push_back(*slip);
        fault.text = "stream slips: " + slipText(*slip);
        // The line may slip again when the recording is read a second time, but never the same way.
        if (draws_.chance(0.3)) {
            for (int tries = 0; tries < kTries; ++tries) {
                const std::optional<LoggerFaults::StreamSlip> again = drawSlip(sectors, *clean.memory);
                if (!again)
                    continue;
                if (again->lostIn != slip->lostIn || again->lostAt != slip->lostAt || again->gainedIn != slip->gainedIn ||
                    again->gainedAt != slip->gainedAt || again->value != slip->value) {
                    f.streamSlips.push_back(*again);
                    fault.text += "; on the second read " + slipText(*again);
                    break;
                }
            }
        }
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

    bool battery(DrawnFault& fault)
    {
        std::uint8_t& jitter = result_.faults.batteryJitter[fault.logger];
        if (jitter > 0)
            return false;
        // Within the battery's own tolerance: wider wandering is what a battery that is not
        // connected does, which the road draws as such.
        jitter = static_cast<std::uint8_t>(draws_.between(1, 2));
        fault.text = "battery readings wander by up to " + std::to_string(jitter);
        fault.command = 'r';
        return true;
    }

    SeededDraws draws_;
    const RoadDraw& road_;
    const RoadOutcome& twin_;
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
    }
    return "?";
}

FaultDraw drawFaults(std::uint64_t seed, const RoadDraw& road, const RoadOutcome& twin)
{
    return FaultDrawer(seed, road, twin).draw();
}

bool cameIntoPlay(const DrawnFault& fault, const FaultDraw& draw, const RoadOutcome& faulty)
{
    const LoggerOutcome& logger = faulty.loggers.at(fault.logger);
    const LoggerFaults& left = logger.faultsLeft;
    switch (fault.kind) {
    case FaultKind::Stray: return !left.strayStreamByte;
    case FaultKind::Slip: return left.streamSlips.size() < draw.faults.loggers.at(fault.logger).streamSlips.size();
    case FaultKind::Unplug: return faulty.unplugged;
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
    return "Faults, one to three a road, each on one of its loggers:\n"
           "  garble   a byte of a reply the road asks for, reply by reply: one garble, two different ones,\n"
           "           the same one again with a whole or another reply between (X W X, X W Y X, X Y X)\n"
           "  late     the last byte of some replies, or of every reply, or every reply, late by up to 20 s\n"
           "  cut      a reply cut short, a logger silent from some command on, or silent from the start\n"
           "  stray    a stray byte in the sector stream\n"
           "  slip     a byte lost and another gained in the stream (a byte late or early throughout, or\n"
           "           between two places), and maybe another slip on the second read\n"
           "  unplug   a logger pulled out at some driver call of the road\n"
           "  battery  battery readings that wander\n"
           "Left out, since no rule without a checksum can see them: the same garble of one reply twice in a\n"
           "row; one garbled sample byte; a slip that changes no sector counter (back in step before the\n"
           "next one, or shifting bytes that read the same); the same slip on both reads; the same garble in\n"
           "half or more of one command's replies (where readings honestly wander, the middle one would be it).\n";
}

}  // namespace kiv::tools::sim
