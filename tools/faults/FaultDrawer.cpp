/*
 * Draws the faults of one road of a simulation from a seed and from what the clean road did.
 * draw() picks one way through: a special dock scenario, many loggers at once, or one to three
 * single faults. Single faults go through add(), which hands a DrawnFault to the function for its
 * kind. These functions share the drawer: they take numbers from its draws, and write the settings
 * to result.faults and the description to result.drawn. The order of the draws matters, since one
 * draw more or less shifts those after it.
 */
#include "tools/faults/FaultDrawer.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <sstream>

namespace kiv::tools::sim::faults {

namespace {

constexpr std::uint64_t kFaultStream = 0x4661756C74447261ull;
// How often a later road has faults.
constexpr double kLaterRoadFaulty = 0.6;
// How often a road in a dock of this many loggers or more has them behind a hub that holds their
// battery replies up (drawHeldUpHub).
constexpr std::size_t kHeldUpHubDock = 7;
constexpr double kHeldUpHub = 0.4;

}  // namespace

const std::vector<Reply>& replies()
{
    // A row holds the command, its reply's length in bytes, offset ranges with both ends included
    // ({0, 7} is the whole of 8 bytes), and a weight. The table is static because drawReply hands
    // out pointers into it.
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

// Letters X, Y and Z stand for values[0] to values[2], and W for a reply left whole, so "XWY"
// appends values[0], nullopt, values[1]. Another letter would index outside the array.
void putPattern(LoggerFaults::GarbleReply& g, const std::string& pattern, const std::array<std::uint8_t, 3>& values,
                std::ostream& text, const std::function<std::string(char letter, std::uint8_t value)>& say)
{
    for (char letter : pattern) {
        if (letter == 'W') {
            g.sequence.push_back(std::nullopt);
            text << " whole";
        } else {
            const std::uint8_t value = values[static_cast<std::size_t>(letter - 'X')];
            g.sequence.push_back(value);
            text << say(letter, value);
        }
    }
}

std::string commandText(std::uint8_t command) { return std::string("'") + static_cast<char>(command) + "'"; }

// Pads to two digits: 10 gives "0A", 255 gives "FF".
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

FaultDrawer::FaultDrawer(std::uint64_t seed, const RoadDraw& road, const RoadOutcome& twin, std::size_t roadIndex,
                         const std::vector<bool>& holdsAnother)
    : seed(seed), draws(seed, kFaultStream + kLaterRoadStreams * roadIndex), road(road), twin(twin),
      roadIndex(roadIndex), holdsAnother(holdsAnother)
{
    // Sized up front, so that the fault functions can index by logger.
    result.faults.loggers.resize(road.loggers.size());
    result.faults.batteryJitter.resize(road.loggers.size(), 0);
}

FaultDraw FaultDrawer::draw()
{
    // Tried first, and a refusal takes nothing from draws, so the road then goes on as if it had
    // not been asked.
    if (drawPulledOutBesideAnUnreadBattery(*this))
        return finish();
    // The first road skips this draw and goes on to have faults.
    if (roadIndex > 0 && !draws.chance(kLaterRoadFaulty))
        return finish();
    const std::size_t loggers = road.loggers.size();
    if (loggers >= kHeldUpHubDock && draws.chance(kHeldUpHub)) {
        drawHeldUpHub(*this);
        return finish();
    }
    // Four is the least number of loggers drawMany can choose from. In a dock of seven or more
    // this is reached only when the hub was not drawn, so its odds there are 0.6 * 0.15 = 0.09.
    if (loggers >= 4 && draws.chance(0.15)) {
        drawMany(*this);
        drawApart();
        return finish();
    }
    const std::size_t count = 1 + draws.weighted({55, 30, 15});
    for (std::size_t n = 0; n < count; ++n) {
        const std::size_t logger = draws.below(loggers);
        // Weights go by position to the enum's values, so reordering FaultKind changes the odds.
        // They add up to 119: the first kind has 22 in 119.
        const auto kind = static_cast<FaultKind>(draws.weighted({22, 10, 9, 6, 12, 7, 8, 7, 9, 5, 7, 5, 4, 8}));
        add(kind, logger);
    }
    drawApart();
    return finish();
}

// Moves the result out, so a drawer serves for one draw only.
FaultDraw FaultDrawer::finish()
{
    drawAnotherComputer(*this);
    drawAnotherProgram(*this);
    return std::move(result);
}

void FaultDrawer::drawApart()
{
    drawBadStopToldAgain(*this);
    drawCommitsLost(*this);
    drawNote(*this);
    drawBatteryGarbledLow(*this);
}

void FaultDrawer::add(FaultKind kind, std::size_t logger)
{
    // Such a logger gets no garble in place of the fault either.
    if (holdsAnotherRecording(logger))
        return;
    DrawnFault fault;
    fault.kind = kind;
    fault.logger = logger;
    bool drawn = false;
    switch (kind) {
    case FaultKind::Garble: drawn = drawGarble(*this, fault); break;
    case FaultKind::Late: drawn = drawLate(*this, fault); break;
    case FaultKind::Cut: drawn = drawCut(*this, fault); break;
    case FaultKind::Stray: drawn = drawStray(*this, fault); break;
    case FaultKind::Slip: drawn = drawSlip(*this, fault); break;
    case FaultKind::Unplug: drawn = drawUnplug(*this, fault); break;
    case FaultKind::Battery: drawn = drawBattery(*this, fault); break;
    case FaultKind::Logger: drawn = drawLoggerFault(*this, fault); break;
    case FaultKind::Reads: drawn = drawReads(*this, fault); break;
    case FaultKind::Swap: drawn = drawSwap(*this, fault); break;
    case FaultKind::Host: drawn = drawHost(*this, fault); break;
    case FaultKind::Stale: drawn = drawStale(*this, fault); break;
    case FaultKind::Cancel: drawn = drawCancel(*this, fault); break;
    case FaultKind::Cloud: drawn = drawCloud(*this, fault); break;
    // These kinds are not drawn for a single logger; asked for here, they end as a garble.
    case FaultKind::Many:
    case FaultKind::Note:
    case FaultKind::Elsewhere:
    case FaultKind::Shared: break;
    }
    if (!drawn) {
        // A fault its logger cannot take on this road (a second unplug, a second slip of one
        // stream, a stream on a road that reads none): a garble in its place.
        if (kind != FaultKind::Garble)
            add(FaultKind::Garble, logger);
        return;
    }
    result.drawn.push_back(std::move(fault));
}

bool FaultDrawer::streams(std::size_t logger) const
{
    const LoggerOutcome& clean = cleanOf(logger);
    return clean.sectors > 0 && clean.streams > 0 && clean.memory;
}

const Reply* FaultDrawer::drawReply(std::size_t logger, std::size_t minBytes)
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
    double at = draws.uniform(0, std::accumulate(weights.begin(), weights.end(), 0.0));
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (at < weights[i])
            return candidates[i];
        at -= weights[i];
    }
    // Reached only if rounding leaves the draw at or past the last weight.
    return candidates.back();
}

// Never zero, so a mask has at least one bit set.
std::uint8_t FaultDrawer::drawMask()
{
    if (draws.chance(0.5))
        return static_cast<std::uint8_t>(1u << draws.below(8));
    return static_cast<std::uint8_t>(draws.between(1, 255));
}

// Makes a pattern in the letters putPattern reads, starting with X and never ending in W.
std::string FaultDrawer::drawPattern()
{
    switch (draws.weighted({20, 10, 20, 10, 10, 8, 30})) {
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
    const std::size_t length = static_cast<std::size_t>(draws.between(2, 7));
    while (pattern.size() < length) {
        if (draws.chance(0.35)) {
            pattern += 'W';
            continue;
        }
        std::string letters;
        // No letter directly follows itself, though it may return after a W, and none comes more
        // than three times.
        for (char letter : std::string("XYZ"))
            if (letter != pattern.back() && std::count(pattern.begin(), pattern.end(), letter) < most)
                letters += letter;
        if (letters.empty())
            break;
        pattern += letters[draws.below(letters.size())];
    }
    // Stops at the leading X at the latest: "XWW" becomes "X", shorter than the length drawn.
    while (pattern.back() == 'W')
        pattern.pop_back();
    return pattern;
}

}  // namespace kiv::tools::sim::faults
