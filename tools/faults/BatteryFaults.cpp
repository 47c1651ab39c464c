// A logger's battery readings: wandering within the battery's tolerance, or one reading of the
// test garbled high, so that it alone says the battery is not connected and the logger is tested
// again, with garbles in that second test. They are there to prove that the battery test tests
// again a logger whose readings say it is not connected before it says so (tools/guards/
// battery-retest.patch takes that rule out). Beside a road's other faults, drawn from a stream of
// its own, now and then the test of a battery that is not connected has some of its readings
// garbled far below the others, fewer of them than are left: it proves that readings left out of
// the test count no lower than those kept (tools/guards/readings-a-test-lacks.patch takes that rule
// out: the readings left bring the mean down to a loaded battery's, and the battery is said to be
// connected).

#include <algorithm>
#include <numeric>
#include <sstream>

#include "connect/DataSources/BatteryTest.h"
#include "emulation/emulator/LoggerProtocol.h"
#include "tools/faults/FaultDrawer.h"

namespace kiv::tools::sim::faults {

namespace {

// The highest battery reading a reply can carry.
constexpr std::int64_t kHighestReading = 209;
// A garbled reading that alone makes the battery's readings wander beyond a steady battery's.
constexpr std::int64_t kSpreadBeyondSteady = 6;
// Far below any battery the road draws.
constexpr std::int64_t kLowestGarble = 100;
// How often a road's faults have a test of a battery that is not connected garbled low beside
// them, and how many of its judged readings (the last is not) it garbles: fewer than are left.
// Where another fault of the road may cut the test short (late or cut replies, a neighbour
// unplugged, a dock's held-up replies), fewer than are left in a test of no more readings than it
// needs to judge. More garbled than left would be readings of a loaded battery with fewer garbled
// high among them: no rule can tell that battery from this one.
constexpr std::uint64_t kGarbledLowStream = 0x4761726C65644C6Full;
constexpr double kGarbledLow = 0.06;
constexpr std::int64_t kFewestGarbledLow = 3;
constexpr std::int64_t kMostGarbledLow = (kBatteryTestReadings - 1) / 2;
constexpr std::int64_t kFewestJudged = static_cast<std::int64_t>(BatteryTest::kReadingsToJudge) - 1;
constexpr std::int64_t kMostGarbledLowInAShortTest = (kFewestJudged - 1) / 2;

// Whether a fault drawn for the road may leave a battery test with fewer readings than it asks for.
bool mayCutABatteryTestShort(const DrawnFault& f)
{
    switch (f.kind) {
    case FaultKind::Late:
    case FaultKind::Cut:
    case FaultKind::Stale:
    case FaultKind::Many:
    case FaultKind::Unplug:
    case FaultKind::Swap:
    case FaultKind::Cancel: return true;
    default: return f.command == emulator::protocol::kReadBattery;
    }
}

}  // namespace

bool drawBattery(FaultDrawer& d, DrawnFault& fault)
{
    std::uint8_t& jitter = d.result.faults.batteryJitter[fault.logger];
    const LoggerDraw& drawn = d.road.loggers[fault.logger];
    const std::uint32_t asked = d.requestsOf(fault.logger)[emulator::protocol::kReadBattery];
    const bool garbled = std::any_of(d.faultsOf(fault.logger).garbleReplies.begin(),
                                     d.faultsOf(fault.logger).garbleReplies.end(),
                                     [](const auto& g) { return g.command == emulator::protocol::kReadBattery; });
    // A garbled reading the test takes: above what the battery reads, below what the reply
    // can carry (the test asks again for a reading of 210 or more).
    const std::int64_t lowestHigh = std::int64_t{drawn.battery} + drawn.batteryWander + kSpreadBeyondSteady;
    const bool retest = !d.draws.chance(0.35);
    if (!retest || asked < kBatteryTestReadings || garbled || lowestHigh > kHighestReading ||
        drawn.health == BatteryHealth::NotConnected) {
        if (jitter > 0)
            return false;
        // Within the battery's own tolerance: wider wandering is what a battery that is not
        // connected does, which the road draws as such.
        jitter = static_cast<std::uint8_t>(d.draws.between(1, 2));
        fault.text = "battery readings wander by up to " + std::to_string(jitter);
        fault.command = emulator::protocol::kReadBattery;
        return true;
    }
    // The test's readings are the logger's last twenty requests of 'r' on the clean road; the
    // last of them is not judged.
    const auto reading = static_cast<std::uint32_t>(d.draws.between(0, kBatteryTestReadings - 2));
    LoggerFaults::GarbleReply g{emulator::protocol::kReadBattery, 1, 0};
    g.skip = static_cast<int>(asked - kBatteryTestReadings + reading);
    const auto high = static_cast<std::uint8_t>(d.draws.between(lowestHigh, kHighestReading));
    g.sequence.push_back(high);
    const auto retestFrom = static_cast<std::uint32_t>(d.draws.between(0, kBatteryTestReadings - 2));
    for (std::uint32_t r = static_cast<std::uint32_t>(g.skip) + 1; r < asked + retestFrom; ++r)
        g.sequence.push_back(std::nullopt);
    std::ostringstream text;
    text << "battery reading " << reading + 1 << " of the test garbled to " << int{high}
         << ", and from reading " << retestFrom + 1 << " of the test made again:";
    const std::string pattern = d.drawPattern();
    std::array<std::uint8_t, 3> values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Put in place, never an honest reading: far below any battery drawn, or above the
        // battery's own; each letter its own value.
        do {
            values[i] = d.draws.chance(0.5) ? static_cast<std::uint8_t>(d.draws.between(0, kLowestGarble))
                                            : static_cast<std::uint8_t>(d.draws.between(lowestHigh, kHighestReading));
        } while (std::find(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(i), values[i]) !=
                 values.begin() + static_cast<std::ptrdiff_t>(i));
    }
    putPattern(g, pattern, values, text, [](char, std::uint8_t value) {
        // Appended, not put in front: gcc 12 warns falsely on a string put before a temporary.
        std::string word(1, ' ');
        word += std::to_string(int{value});
        return word;
    });
    fault.text = text.str();
    fault.command = emulator::protocol::kReadBattery;
    fault.requestsBefore = static_cast<std::uint32_t>(g.skip);
    d.faultsOf(fault.logger).garbleReplies.push_back(std::move(g));
    return true;
}

void drawBatteryGarbledLow(FaultDrawer& d)
{
    SeededDraws draws(d.seed, kGarbledLowStream + kLaterRoadStreams * d.roadIndex);
    if (!draws.chance(kGarbledLow))
        return;
    const std::size_t pick = draws.below(d.road.loggers.size());
    std::vector<std::uint32_t> readings(kBatteryTestReadings - 1);
    std::iota(readings.begin(), readings.end(), 0u);
    for (std::size_t i = readings.size() - 1; i > 0; --i)
        std::swap(readings[i], readings[draws.below(i + 1)]);
    const bool shortTest = std::any_of(d.result.drawn.begin(), d.result.drawn.end(), mayCutABatteryTestShort);
    readings.resize(static_cast<std::size_t>(
        draws.between(kFewestGarbledLow, shortTest ? kMostGarbledLowInAShortTest : kMostGarbledLow)));
    std::sort(readings.begin(), readings.end());
    std::vector<std::uint8_t> values;
    for (std::size_t i = 0; i < readings.size(); ++i)
        values.push_back(static_cast<std::uint8_t>(draws.between(0, kLowestGarble)));

    std::vector<std::size_t> candidates;
    for (std::size_t logger = 0; logger < d.road.loggers.size(); ++logger) {
        const auto& garbles = d.faultsOf(logger).garbleReplies;
        if (!d.holdsAnotherRecording(logger) && d.road.loggers[logger].health == BatteryHealth::NotConnected &&
            d.requestsOf(logger)[emulator::protocol::kReadBattery] >= kBatteryTestReadings &&
            std::none_of(garbles.begin(), garbles.end(),
                         [](const auto& g) { return g.command == emulator::protocol::kReadBattery; }))
            candidates.push_back(logger);
    }
    if (candidates.empty())
        return;
    DrawnFault fault;
    fault.kind = FaultKind::Battery;
    fault.logger = candidates[pick % candidates.size()];
    // The test's readings are the logger's last twenty requests of 'r' on the clean road.
    const std::uint32_t asked = d.requestsOf(fault.logger)[emulator::protocol::kReadBattery];
    LoggerFaults::GarbleReply g{emulator::protocol::kReadBattery, 1, 0};
    g.skip = static_cast<int>(asked - kBatteryTestReadings + readings.front());
    std::ostringstream text;
    text << "its battery not connected, readings";
    for (std::uint32_t r = readings.front(), n = 0; r <= readings.back(); ++r) {
        if (r != readings[n]) {
            g.sequence.push_back(std::nullopt);
            continue;
        }
        g.sequence.push_back(values[n]);
        text << (n ? ", " : " ") << r + 1 << " (" << int{values[n]} << ")";
        ++n;
    }
    text << " of the test garbled far below the others";
    fault.text = text.str();
    fault.command = emulator::protocol::kReadBattery;
    fault.requestsBefore = static_cast<std::uint32_t>(g.skip);
    d.faultsOf(fault.logger).garbleReplies.push_back(std::move(g));
    d.result.drawn.push_back(std::move(fault));
}

}  // namespace kiv::tools::sim::faults
