// Garbled replies: a byte of a reply the road asks for changed, reply by reply, the same garble
// coming back with other replies between. They are there to prove that the host believes a value
// only from two replies alike (tools/guards/two-replies-alike.patch takes that rule out), the
// record a recording logger answers the handshake with among them (recording-record.patch), and
// the set-up's read of the parameter block (confirmed-set-up-read.patch). A bad-stopped logger's
// stop-sector reply garbled alike twice in a row, to a stop short of its recording or to none, is
// there to prove that such a stop is taken only once the logger tells it again where its memory
// is written past it (bad-stop-told-again.patch).

#include <algorithm>
#include <array>
#include <optional>
#include <sstream>

#include "emulation/emulator/LoggerProtocol.h"
#include "tools/faults/FaultDrawer.h"

namespace kiv::tools::sim::faults {

namespace {

constexpr std::uint8_t kReadParameters = 'g';
// How often a bad-stopped logger's stop-sector replies are garbled alike twice in a row; drawn
// from a stream of its own.
constexpr std::uint64_t kToldAgainStream = 0x546F6C6441676169ull;
constexpr double kToldAgain = 0.3;
// What the stop-sector reply of a bad-stopped logger that wrote nothing may read as: the sector
// after none (0), after the first (1), or no sector at all (erased).
constexpr std::array<std::uint32_t, 3> kToldNone{0, 1, 0xFFFFFF};
constexpr std::size_t kStopReplyBytes = 3;
// The bytes of the parameter block that count the set-ups: the logger's own, never compared.
constexpr std::size_t kSetupNumberHigh = 15, kSetupNumberLow = 16;
// A set-up read garbled into the wanted block where at most this many bytes differ.
constexpr std::size_t kMostBytesGarbledInto = 3;

std::size_t drawByte(FaultDrawer& d, const Reply& reply)
{
    if (d.draws.chance(0.15))
        return d.draws.below(reply.bytes);
    const auto& [from, to] = reply.read[d.draws.below(reply.read.size())];
    return static_cast<std::size_t>(d.draws.between(static_cast<std::int64_t>(from), static_cast<std::int64_t>(to)));
}

// Three distinct masks, one per letter of a pattern.
std::array<std::uint8_t, 3> drawMasks(FaultDrawer& d)
{
    std::array<std::uint8_t, 3> masks{};
    for (std::size_t i = 0; i < masks.size(); ++i) {
        do {
            masks[i] = d.drawMask();
        } while (std::find(masks.begin(), masks.begin() + static_cast<std::ptrdiff_t>(i), masks[i]) !=
                 masks.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return masks;
}

// The first request of `command` that no earlier garble of the logger's reaches: two garbles
// of one command never run side by side, where two of their replies in a row could be the
// same wrong reply (a residual).
int firstFreeRequest(FaultDrawer& d, std::size_t logger, std::uint8_t command)
{
    int free = 0;
    for (const LoggerFaults::GarbleReply& g : d.faultsOf(logger).garbleReplies)
        if (g.command == command)
            free = std::max(free, g.skip + std::max(static_cast<int>(g.sequence.size()), g.replies) + 1);
    return free;
}

// The set-up's one read of the parameter block garbled into the block the program wants, so
// that it reads as set up already: the shape a set-up that believes a single reply lets through.
// Only where the block the logger holds and the wanted one differ in a few bytes.
bool garbleIntoTheWantedBlock(FaultDrawer& d, DrawnFault& fault)
{
    const LoggerOutcome& clean = d.cleanOf(fault.logger);
    const std::uint32_t reads = clean.requests[kReadParameters];
    // The clean road wrote the block: the set-up read it before and after.
    const std::uint32_t before = clean.parameterReadsBeforeSetUp;
    if (!clean.host || reads < before + 2 || firstFreeRequest(d, fault.logger, kReadParameters) > 0)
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
        d.faultsOf(fault.logger).garbleReplies.push_back(std::move(g));
        text << " byte " << at << " ^" << hex(mask);
    }
    fault.text = text.str();
    fault.command = kReadParameters;
    fault.requestsBefore = before;
    return true;
}

}  // namespace

bool drawGarble(FaultDrawer& d, DrawnFault& fault)
{
    if (d.draws.chance(0.1) && garbleIntoTheWantedBlock(d, fault))
        return true;
    // A logger recording as it is plugged in answers the handshake with its record, which
    // tells its serial: garbled, a wrong serial would be written back into it.
    static const Reply recordingRecord{emulator::protocol::kConnect, 14, {{1, 1}, {3, 6}}, 1};
    const bool recording =
        d.cleanOf(fault.logger).draw.recording && d.requestsOf(fault.logger)[emulator::protocol::kConnect] > 0;
    const Reply* reply = recording && d.draws.chance(0.7) ? &recordingRecord : d.drawReply(fault.logger, 1);
    if (!reply)
        return false;
    const int requests = static_cast<int>(d.requestsOf(fault.logger)[reply->command]);
    const int free = firstFreeRequest(d, fault.logger, reply->command);
    if (free >= requests)
        return false;
    LoggerFaults::GarbleReply g{reply->command, drawByte(d, *reply), 0};
    g.flip = true;
    g.skip = static_cast<int>(d.draws.between(free, requests - 1));
    const std::string pattern = d.drawPattern();
    const std::array<std::uint8_t, 3> masks = drawMasks(d);
    std::ostringstream text;
    text << "garble of " << commandText(reply->command) << " byte " << g.at << " from its request " << g.skip + 1
         << " on:";
    putPattern(g, pattern, masks, text,
               [](char letter, std::uint8_t mask) { return std::string(" ") + letter + "(^" + hex(mask) + ")"; });
    fault.text = text.str();
    fault.command = reply->command;
    fault.requestsBefore = static_cast<std::uint32_t>(g.skip);
    d.faultsOf(fault.logger).garbleReplies.push_back(std::move(g));
    return true;
}

// The replies a bad-stopped logger gives when asked for its stop, garbled alike twice in a row
// (from one request on, on a logger that tells its stop as it is) to the sector after a stop short
// of its recording, or to none: the host takes such a pair, and only the sector the logger told as
// its next to write, written, gives it away.
void drawBadStopToldAgain(FaultDrawer& d)
{
    SeededDraws draws(d.seed, kToldAgainStream + kLaterRoadStreams * d.roadIndex);
    const std::uint8_t command = emulator::protocol::kReadStopSectorBadStop;
    for (std::size_t logger = 0; logger < d.road.loggers.size(); ++logger) {
        const bool drawn = draws.chance(kToldAgain);
        const bool none = draws.chance(0.4);
        const std::uint64_t pick = draws.next();
        const std::uint64_t from = draws.next();
        const LoggerOutcome& clean = d.cleanOf(logger);
        const auto asked = static_cast<int>(clean.requests[command]);
        // The sector after the last it wrote, as it tells it.
        const std::uint32_t next = clean.sectors;
        if (!drawn || d.holdsAnotherRecording(logger) || !clean.badStopped || next < 2 ||
            d.faultsOf(logger).reportedStopSector)
            continue;
        const int free = firstFreeRequest(d, logger, command);
        if (free >= asked)
            continue;
        const std::uint32_t told = none || next < 3 ? kToldNone[pick % kToldNone.size()]
                                                    : 2 + static_cast<std::uint32_t>(pick % (next - 2));
        const int skip = free + static_cast<int>(from % static_cast<std::uint64_t>(asked - free));
        std::ostringstream text;
        text << "its stop-sector replies from request " << skip + 1 << " on garbled alike twice in a row, to tell "
             << (told == kToldNone[2] ? std::string("no sector") : "the sector after its last as " + std::to_string(told))
             << " (it is " << next << "):";
        for (std::size_t at = 0; at < kStopReplyBytes; ++at) {
            const auto byte = static_cast<std::uint8_t>(told >> (8 * at));
            if (byte == static_cast<std::uint8_t>(next >> (8 * at)))
                continue;
            LoggerFaults::GarbleReply g{command, at, byte, 2};
            g.skip = skip;
            d.faultsOf(logger).garbleReplies.push_back(std::move(g));
            text << " byte " << at << " as " << hex(byte);
        }
        DrawnFault fault;
        fault.kind = FaultKind::Garble;
        fault.logger = logger;
        fault.text = text.str();
        fault.command = command;
        fault.requestsBefore = static_cast<std::uint32_t>(skip);
        d.result.drawn.push_back(std::move(fault));
    }
}

}  // namespace kiv::tools::sim::faults
