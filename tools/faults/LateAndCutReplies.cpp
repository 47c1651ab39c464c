// Replies that come late (their last bytes, or whole), a tail given up on that comes in a later
// command's reply, replies cut short and loggers that fall silent. They are there to prove that
// the host keeps the line quiet behind replies that came whole late for as long as they were late
// (tools/guards/late-whole-replies.patch takes that rule out), and holds the bytes it gave up on
// as still owed, so that the replies behind them stay in doubt until they are seen to be lost
// (bytes-given-up-on.patch).

#include <sstream>

#include "tools/faults/FaultDrawer.h"

namespace kiv::tools::sim::faults {

namespace {

// The shortest time a command waits for a reply.
constexpr std::int64_t kShortestTimeLimitMs = 6000;

// Mostly well short of a command's time limit or around it (10 s, 12 s for the battery
// test); sometimes anywhere up to 20 s, and now and then up to a minute.
milliseconds drawDelay(FaultDrawer& d)
{
    switch (d.draws.weighted({30, 30, 25, 15})) {
    case 0: return milliseconds(d.draws.between(50, 2000));
    case 1: return milliseconds(d.draws.between(8000, 13000));
    case 2: return milliseconds(d.draws.between(50, 20000));
    default: return milliseconds(d.draws.between(20000, 60000));
    }
}

}  // namespace

bool drawLate(FaultDrawer& d, DrawnFault& fault)
{
    LoggerFaults& f = d.faultsOf(fault.logger);
    std::ostringstream text;
    switch (d.draws.weighted({35, 30, 20, 15, 12})) {
    case 4: {
        // A tail given up on that comes in another command's reply, whose own last byte comes
        // a little late: read whole, that reply is the tail and the head of its own.
        const Reply* first = d.drawReply(fault.logger, 2);
        const Reply* later = d.drawReply(fault.logger, 2);
        if (!first || !later || first->command == later->command || f.lateLastByte || f.lateLastBytes)
            return false;
        const milliseconds given(d.draws.between(kShortestTimeLimitMs + 1000, 29000));
        const milliseconds little(d.draws.between(30, 2000));
        f.lateLastByte = LoggerFaults::LateLastByte{first->command, given, 1};
        f.lateLastBytes =
            LoggerFaults::LateLastBytes{later->command, std::vector<platform::Clock::duration>(8, little)};
        fault.command = first->command;
        text << "last byte of 1 " << commandText(first->command) << " reply late by " << secondsText(given)
             << ", and of " << commandText(later->command) << " replies by " << secondsText(little);
        break;
    }
    case 0:
    case 1: {
        const Reply* reply = d.drawReply(fault.logger, 2);
        if (!reply || f.lateLastByte || f.lateLastBytes)
            return false;
        fault.command = reply->command;
        if (d.draws.chance(0.55)) {
            const milliseconds delay = drawDelay(d);
            const LoggerFaults::LateLastByte late{reply->command, delay, static_cast<int>(d.draws.between(1, 3))};
            text << "last byte of " << late.replies << " " << commandText(reply->command) << " repl"
                 << (late.replies == 1 ? "y" : "ies") << " late by "
                 << secondsText(std::chrono::duration_cast<milliseconds>(late.delay));
            f.lateLastByte = late;
        } else {
            LoggerFaults::LateLastBytes late{reply->command, {}};
            text << "last byte of " << commandText(reply->command) << " replies late by";
            const std::int64_t n = d.draws.between(2, 4);
            // One of them at most later than the shortest time limit of a command (a residual).
            bool pastALimit = false;
            for (std::int64_t i = 0; i < n; ++i) {
                late.delays.push_back(pastALimit ? milliseconds(d.draws.between(50, kShortestTimeLimitMs))
                                                 : drawDelay(d));
                pastALimit = pastALimit || late.delays.back() > milliseconds(kShortestTimeLimitMs);
                text << " " << secondsText(std::chrono::duration_cast<milliseconds>(late.delays.back()));
            }
            f.lateLastBytes = late;
        }
        break;
    }
    case 2: {
        const milliseconds delay = drawDelay(d);
        f.replyDelay = delay;
        text << "every reply late by " << secondsText(delay);
        break;
    }
    default: {
        // A logger whose replies end late already (a stale byte drawn to come before their
        // ends) keeps its delay.
        if (f.lastByteDelay != platform::Clock::duration::zero())
            return false;
        const milliseconds delay = drawDelay(d);
        f.lastByteDelay = delay;
        text << "the last byte of every reply late by " << secondsText(delay);
        break;
    }
    }
    fault.text = text.str();
    return true;
}

bool drawCut(FaultDrawer& d, DrawnFault& fault)
{
    LoggerFaults& f = d.faultsOf(fault.logger);
    const std::size_t shape = d.draws.weighted({50, 38, 12});
    if (shape == 2) {
        f.silent = true;
        fault.text = "silent from the start";
        return true;
    }
    const Reply* reply = d.drawReply(fault.logger, 1);
    if (!reply)
        return false;
    fault.command = reply->command;
    if (shape == 0) {
        if (f.cutReplyOnce)
            return false;
        f.cutReplyOnce = LoggerFaults::CutReply{reply->command, d.draws.below(reply->bytes)};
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

}  // namespace kiv::tools::sim::faults
