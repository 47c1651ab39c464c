// Bytes that nobody asked for, long after a request: in the pause before the next job, or among
// its replies, and a byte like the last of a reply just behind that reply's head on a logger
// whose replies all end late. They are there to prove that the host doubts the replies before
// bytes left over at a command's end (tools/guards/bytes-over-at-a-commands-end.patch takes that
// rule out), and a reply, or a battery reading on trial, with a byte beyond the replies asked for
// behind it (stray-byte-watch.patch).

#include <algorithm>
#include <sstream>
#include <utility>

#include "tools/faults/FaultDrawer.h"

namespace kiv::tools::sim::faults {

namespace {

// A reply the host confirms by reading it again as the logger's recording is looked at, or
// the accelerations, which it takes as they come: where a reply made whole early, and replies
// shifted alike behind it, would be believed.
const Reply* drawBelievedReply(FaultDrawer& d, std::size_t logger)
{
    static const std::vector<std::pair<std::uint8_t, double>> favoured{
        {'x', 4}, {'g', 3}, {'z', 3}, {'j', 3}, {'H', 2}, {'i', 2}, {'l', 8}};
    std::vector<std::uint8_t> commands;
    std::vector<double> weights;
    for (const auto& [command, weight] : favoured) {
        if (d.requestsOf(logger)[command] == 0)
            continue;
        commands.push_back(command);
        weights.push_back(weight);
    }
    if (commands.empty() || d.draws.chance(0.2))
        return d.drawReply(logger, 2);
    const std::uint8_t command = commands[d.draws.weighted(weights)];
    return &*std::find_if(replies().begin(), replies().end(), [&](const Reply& r) { return r.command == command; });
}

// A logger whose every reply ends late, and a byte like the last of one reply (the end of a
// reply sent again) a few milliseconds behind its request, so just behind that reply's head,
// or later while the reply waits for its own last byte: the reply is whole early and right,
// and its own last byte then heads the next reply, and so on, each shifted alike. More stale
// bytes behind it are left over once a reply taken as it comes is whole.
bool staleLikeALastByte(FaultDrawer& d, DrawnFault& fault)
{
    const Reply* reply = drawBelievedReply(d, fault.logger);
    if (!reply)
        return false;
    LoggerFaults& f = d.faultsOf(fault.logger);
    std::ostringstream text;
    if (f.lastByteDelay == platform::Clock::duration::zero()) {
        const milliseconds late(d.draws.between(100, 4000));
        f.lastByteDelay = late;
        text << "the last byte of every reply late by " << secondsText(late) << ", and ";
    }
    LoggerFaults::NoiseAfterRequest noise;
    noise.command = reply->command;
    // Often the command's last request, whose stale bytes are still on the line as it ends.
    const std::uint32_t requests = d.requestsOf(fault.logger)[reply->command];
    noise.request = d.draws.chance(0.4) ? requests : static_cast<std::uint32_t>(d.draws.between(1, requests));
    // Just behind the head, or at any time while the reply waits for its own last byte.
    const auto wait = std::chrono::duration_cast<milliseconds>(f.lastByteDelay).count();
    noise.delay = milliseconds(d.draws.chance(0.5) ? d.draws.between(1, 5) : d.draws.between(6, wait - 50));
    noise.likeLastReplyByte = true;
    text << "a byte like the last of its reply";
    if (d.draws.chance(0.5)) {
        const std::int64_t more = d.draws.between(1, 2);
        text << " and bytes";
        for (std::int64_t i = 0; i < more; ++i) {
            noise.bytes.push_back(static_cast<std::uint8_t>(d.draws.between(0, 255)));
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

}  // namespace

bool drawStale(FaultDrawer& d, DrawnFault& fault)
{
    if (d.draws.chance(0.4))
        return staleLikeALastByte(d, fault);
    const Reply* reply = d.drawReply(fault.logger, 1);
    if (!reply)
        return false;
    LoggerFaults::NoiseAfterRequest noise;
    noise.command = reply->command;
    noise.request = static_cast<std::uint32_t>(d.draws.between(1, d.requestsOf(fault.logger)[reply->command]));
    switch (d.draws.weighted({40, 40, 20})) {
    case 0: noise.delay = milliseconds(d.draws.between(100, 1500)); break;
    case 1: noise.delay = milliseconds(d.draws.between(1500, 12000)); break;
    default: noise.delay = milliseconds(d.draws.between(12000, 40000)); break;
    }
    const std::int64_t bytes = d.draws.between(1, 3);
    std::ostringstream text;
    text << "bytes";
    for (std::int64_t i = 0; i < bytes; ++i) {
        noise.bytes.push_back(static_cast<std::uint8_t>(d.draws.between(0, 255)));
        text << " " << hex(noise.bytes.back());
    }
    text << " come " << secondsText(std::chrono::duration_cast<milliseconds>(noise.delay)) << " after its request "
         << noise.request << " of " << commandText(reply->command);
    fault.command = reply->command;
    fault.requestsBefore = noise.request - 1;
    fault.text = text.str();
    d.faultsOf(fault.logger).noiseAfterRequests.push_back(std::move(noise));
    return true;
}

}  // namespace kiv::tools::sim::faults
