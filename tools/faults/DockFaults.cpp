// Faults across a dock: faults on four to eight of its loggers at once, the last bytes of a run of
// battery replies later than the battery test waits for them alike on every logger (behind a full
// dock's hub, most of them slow to answer as well), and a neighbour pulled out during the battery
// test beside a slow logger whose battery the connection could not read. They are there to prove
// that the battery test waits behind a reading in doubt for as long as the bytes given up on may
// still come (tools/guards/doubt-guard-length.patch takes that rule out, bytes-given-up-on.patch
// the bytes owed), and that nobody waits in the test after the connection made again for a logger
// the test before left unread (retest-after-reconnect.patch).

#include <algorithm>
#include <numeric>

#include "connect/DataSources/BatteryTest.h"
#include "emulation/emulator/LoggerProtocol.h"
#include "tools/faults/FaultDrawer.h"

namespace kiv::tools::sim::faults {

namespace {

// How long the battery test waits for a reply under way before it gives up on the rest.
constexpr std::int64_t kBatteryReplyTimeOutMs = BatteryTest::kReplyTimeOut.count();
// How often a road in a dock of this many loggers or more, one of which has a battery the
// connection cannot read (not connected), has that logger slow to answer the battery test and a
// neighbour pulled out during the test (drawPulledOutBesideAnUnreadBattery). Drawn from a stream
// of its own, so that the other draws of a road are as they would be without it.
constexpr std::size_t kPulledOutBesideDock = 6;
constexpr double kPulledOutBeside = 0.3;
constexpr std::uint64_t kPulledOutBesideStream = 0x556E726561644279ull;

// The last bytes of `replies` battery replies of a logger late by `delay`, after `before` on time.
void addLateBatteryRun(FaultDrawer& d, std::size_t logger, std::uint32_t before, std::size_t replies,
                       milliseconds delay, const std::string& where)
{
    const std::uint8_t command = emulator::protocol::kReadBattery;
    LoggerFaults::LateLastBytes late{command, std::vector<platform::Clock::duration>(before, milliseconds(0))};
    late.delays.insert(late.delays.end(), replies, delay);
    d.faultsOf(logger).lateLastByte.reset();
    d.faultsOf(logger).lateLastBytes = std::move(late);
    DrawnFault fault;
    fault.kind = FaultKind::Late;
    fault.logger = logger;
    fault.command = command;
    fault.requestsBefore = before;
    fault.text = "last byte of " + std::to_string(replies) + " " + commandText(command) + " replies from request " +
                 std::to_string(before + 1) + " late by " + secondsText(delay) + where;
    d.result.drawn.push_back(std::move(fault));
}

// The last bytes of a run of the battery test's replies late alike on every logger of the dock
// that holds the twin's recording and was asked for readings, as behind a hub that holds every
// line up. Each tail is later than the test waits for a reply, so that it is given up on and
// comes while the test goes on: what comes behind it is read whole after it.
void drawSlowDock(FaultDrawer& d)
{
    const std::uint8_t command = emulator::protocol::kReadBattery;
    const auto firstPass = static_cast<std::uint32_t>(d.draws.between(0, 8));
    const milliseconds delay(d.draws.between(kBatteryReplyTimeOutMs + 500, kBatteryReplyTimeOutMs + 8000));
    const auto replies = static_cast<std::size_t>(d.draws.between(4, 24));
    const bool toTheEnd = d.draws.chance(0.5);
    for (std::size_t logger = 0; logger < d.road.loggers.size(); ++logger) {
        const std::uint32_t asked = d.requestsOf(logger)[command];
        if (d.holdsAnotherRecording(logger) || asked == 0)
            continue;
        // The test's readings are the last twenty requests of 'r' on the clean road.
        std::uint32_t before = asked >= kBatteryTestReadings ? asked - kBatteryTestReadings + firstPass : 0;
        // Or the run takes in the test's last few questions: nothing asked behind a held
        // reading then shows it out of step, only the end that comes behind it.
        if (toTheEnd)
            before = asked > firstPass / 2 + 1 ? asked - firstPass / 2 - 1 : 0;
        addLateBatteryRun(d, logger, before, replies, delay, ", on every logger of the dock");
    }
    DrawnFault many;
    many.kind = FaultKind::Many;
    many.text = "the same late reply ends on every logger of the dock's " + std::to_string(d.road.loggers.size());
    d.result.drawn.push_back(std::move(many));
}

}  // namespace

// One fault on each of four to eight loggers of a dock, of the kinds one logger takes alone;
// or the dock's every line slow alike.
void drawMany(FaultDrawer& d)
{
    if (d.draws.chance(0.4)) {
        drawSlowDock(d);
        return;
    }
    std::vector<std::size_t> left(d.road.loggers.size());
    std::iota(left.begin(), left.end(), std::size_t{0});
    const auto count = static_cast<std::size_t>(d.draws.between(4, static_cast<std::int64_t>(left.size())));
    constexpr std::array<FaultKind, 10> kinds{FaultKind::Garble, FaultKind::Late,   FaultKind::Cut,
                                              FaultKind::Stray,  FaultKind::Slip,   FaultKind::Battery,
                                              FaultKind::Logger, FaultKind::Reads,  FaultKind::Host,
                                              FaultKind::Stale};
    for (std::size_t n = 0; n < count; ++n) {
        const std::size_t at = d.draws.below(left.size());
        const std::size_t logger = left[at];
        left.erase(left.begin() + static_cast<std::ptrdiff_t>(at));
        const FaultKind kind = kinds[d.draws.weighted({22, 10, 9, 6, 12, 8, 7, 9, 7, 5})];
        d.add(kind, logger);
    }
    DrawnFault many;
    many.kind = FaultKind::Many;
    many.text = "faults on " + std::to_string(count) + " of the dock's " + std::to_string(d.road.loggers.size()) +
        " loggers";
    d.result.drawn.push_back(std::move(many));
}

// A full dock behind a hub that holds its battery replies up: on every logger asked for
// readings, a run of replies whose last bytes come later than the battery test waits for them,
// alike; and most of the loggers slow to answer as well (within the command's time limit), so
// that several questions wait on a line when a reply of it is given up on, and their replies
// come behind its late end. A slow logger's run takes in the last of the test's questions,
// the others' start early and keep the test going.
void drawHeldUpHub(FaultDrawer& d)
{
    const std::uint8_t command = emulator::protocol::kReadBattery;
    const milliseconds delay(d.draws.between(kBatteryReplyTimeOutMs + 2700, kBatteryReplyTimeOutMs + 4500));
    const auto replies = static_cast<std::size_t>(d.draws.between(14, 24));
    std::size_t slow = 0;
    for (std::size_t logger = 0; logger < d.road.loggers.size(); ++logger) {
        const std::uint32_t asked = d.requestsOf(logger)[command];
        if (d.holdsAnotherRecording(logger) || asked == 0)
            continue;
        const std::uint32_t testFrom = d.cleanOf(logger).batteryRequestsBeforeTheTest;
        std::uint32_t before = testFrom + static_cast<std::uint32_t>(d.draws.between(4, 5));
        std::string slowText;
        if (d.draws.chance(0.8)) {
            const milliseconds replyTime(d.draws.between(2000, 4000));
            d.faultsOf(logger).replyTimes[command] = replyTime;
            before = testFrom + kBatteryTestReadings - 2;
            slowText = ", each reply after " + secondsText(replyTime);
            ++slow;
        }
        addLateBatteryRun(d, logger, before, replies, delay, slowText + ", behind the dock's hub");
    }
    DrawnFault many;
    many.kind = FaultKind::Many;
    many.text = "a hub holding up the battery replies of the dock's " + std::to_string(d.road.loggers.size()) +
                " loggers, " + std::to_string(slow) + " of them slow";
    d.result.drawn.push_back(std::move(many));
}

// In a full dock, a logger whose battery the connection could not read (it is not connected,
// so its readings never agree), its battery replies slow but whole within the command's time
// limit, as a slow logger's are; and a neighbour pulled out while the battery test asks them.
// The test is cut short before the slow logger gives its readings, and the connection made
// again, which takes a while in a full dock, finds replies it owes still under way: its own
// test is then the one after. The slow logger stays a logger with no fault of its own.
bool drawPulledOutBesideAnUnreadBattery(FaultDrawer& d)
{
    const std::size_t loggers = d.road.loggers.size();
    const std::uint64_t testFrom = d.twin.writesBeforeTheBatteryTest, testTo = d.twin.writesToTheBatteryTestEnd;
    if (loggers < kPulledOutBesideDock || testTo <= testFrom + 2 * loggers)
        return false;
    std::vector<std::size_t> unread;
    for (std::size_t logger = 0; logger < loggers; ++logger)
        if (!d.holdsAnotherRecording(logger) && d.road.loggers[logger].health == BatteryHealth::NotConnected &&
            d.requestsOf(logger)[emulator::protocol::kReadBattery] > d.cleanOf(logger).batteryRequestsBeforeTheTest)
            unread.push_back(logger);
    SeededDraws draws(d.seed, kPulledOutBesideStream + kLaterRoadStreams * d.roadIndex);
    if (unread.empty() || !draws.chance(kPulledOutBeside))
        return false;
    const std::size_t slow = unread[draws.below(unread.size())];
    std::vector<std::size_t> neighbours;
    for (std::size_t logger = 0; logger < loggers; ++logger)
        if (logger != slow && !d.holdsAnotherRecording(logger))
            neighbours.push_back(logger);
    if (neighbours.empty())
        return false;
    const milliseconds replyTime(draws.between(2000, 4000));
    d.faultsOf(slow).replyTimes[emulator::protocol::kReadBattery] = replyTime;
    Unplug u;
    u.logger = neighbours[draws.below(neighbours.size())];
    u.call = ftdi::emu::DriverCall::Write;
    // A few passes of the test in: each asks every logger.
    u.nth = static_cast<int>(std::min<std::uint64_t>(
        testTo - 1, testFrom + static_cast<std::uint64_t>(draws.between(2 * loggers, 8 * loggers))));
    d.result.faults.unplug = u;
    DrawnFault pulled;
    pulled.kind = FaultKind::Unplug;
    pulled.logger = u.logger;
    pulled.text = "unplugged at FT_Write number " + std::to_string(u.nth) + " (of " +
        std::to_string(d.twin.calls[static_cast<std::size_t>(ftdi::emu::DriverCall::Write)]) +
        " on the clean road), during the battery test";
    d.result.drawn.push_back(std::move(pulled));
    DrawnFault beside;
    beside.kind = FaultKind::Many;
    beside.text = serialOf(d.road.loggers[slow]) + " beside it slow to answer the battery test (each reply after " +
        secondsText(replyTime) + "), its battery not read as the dock's " + std::to_string(loggers) +
        " loggers were connected";
    d.result.drawn.push_back(std::move(beside));
    return true;
}

}  // namespace kiv::tools::sim::faults
