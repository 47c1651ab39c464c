// A logger's battery readings: wandering within the battery's tolerance, or one reading of the
// test garbled high, so that it alone says the battery is not connected and the logger is tested
// again, with garbles in that second test. They are there to prove that the battery test tests
// again a logger whose readings say it is not connected before it says so (tools/guards/
// battery-retest.patch takes that rule out).

#include <algorithm>
#include <sstream>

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
    putPattern(g, pattern, values, text, [](char, std::uint8_t value) { return " " + std::to_string(int{value}); });
    fault.text = text.str();
    fault.command = emulator::protocol::kReadBattery;
    fault.requestsBefore = static_cast<std::uint32_t>(g.skip);
    d.faultsOf(fault.logger).garbleReplies.push_back(std::move(g));
    return true;
}

}  // namespace kiv::tools::sim::faults
