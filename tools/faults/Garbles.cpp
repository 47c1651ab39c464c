// Garbled replies: a byte of a reply the road asks for changed, reply by reply, the same garble
// coming back with other replies between. They are there to prove that the host believes a value
// only from two replies alike (tools/guards/two-replies-alike.patch takes that rule out), the
// record a recording logger answers the handshake with among them (recording-record.patch), and
// the set-up's read of the parameter block (confirmed-set-up-read.patch).

#include <algorithm>
#include <optional>
#include <sstream>

#include "emulation/emulator/LoggerProtocol.h"
#include "tools/faults/FaultDrawer.h"

namespace kiv::tools::sim::faults {

namespace {

constexpr std::uint8_t kReadParameters = 'g';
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
            free = std::max(free, g.skip + static_cast<int>(g.sequence.size()) + 1);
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

}  // namespace kiv::tools::sim::faults
