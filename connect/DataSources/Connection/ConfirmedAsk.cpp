/*
 * Sends a one-byte command repeatedly until two consecutive whole replies agree or the asks run
 * out. Each pass after the first clears what the last one left, then writes the command, polls for
 * the reply and waits out a quiet guard before comparing it with the reply held from the pass
 * before. The device's repliesInDoubt flag outlives the call: a time-out or stray byte sets it,
 * agreement clears it.
 */
#include "connect/DataSources/Connection/ConfirmedAsk.h"

#include <chrono>

#include "base/Log.h"
#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/Connection/PortIdentity.h"
#include "connect/DataSources/Connection/SerialPrimitives.h"
#include "platform/clock/Clock.h"
#include "platform/ftdi/Ftdi.h"

namespace kiv {

namespace {
double secondsSince(platform::Clock::time_point start)
{
    return std::chrono::duration<double>(platform::now() - start).count();
}
}  // namespace

ConfirmedAsk::Answer ConfirmedAsk::ask(AttachedDevice& device, std::uint8_t command, std::size_t bytes,
                                       CommandResponse::Agreement within, const Pace& pace)
{
    std::optional<std::vector<std::uint8_t>> before;
    int timedOut = 0;
    // With attempts at 3, three time-outs end the loop, and replies that keep disagreeing end it
    // after six asks.
    for (int asks = 0; timedOut < pace.attempts && asks < pace.attempts + kConfirmingAsks; ++asks) {
        if (asks > 0) {
            // A retry's answer is read from an empty queue; what the last one still owed may
            // still come.
            device.dropWaiting();
            device.giveUpOwedReplies();
        }
        // No pause after this byte: the reply is polled for at once.
        std::uint32_t written = 0;
        if (FT_Write(device.getFtdiHandle(), &command, 1, &written) == FT_OK && written == 1)
            device.expectReplyBytes(static_cast<std::uint32_t>(bytes));
        const int pollMs = before ? kConfirmingPollMs : pace.pollMs;
        const auto start = platform::now();
        auto readAt = start;
        std::optional<std::vector<std::uint8_t>> reply;
        while (true) {
            // Taken before the read, so the queue is looked at once more after the limit has
            // passed.
            const double elapsed = secondsSince(start);
            if (!device.isFullyConnected())
                return {};
            std::vector<std::uint8_t> read(bytes);
            if (device.readReply(read.data(), static_cast<std::uint32_t>(bytes)) == bytes) {
                reply = std::move(read);
                readAt = platform::now();
                break;
            }
            if (lostItsLogger(device)) {
                KIVLOG(WARNING) << "Device " << device.getSerialNumber() << ": gone from its port";
                return {};
            }
            sleepMs(pollMs);
            if (elapsed > pace.limitSeconds)
                break;
        }
        if (!reply) {
            ++timedOut;
            // Silence breaks the row: replies on either side of it are not compared.
            before.reset();
            device.repliesInDoubt = true;
            continue;
        }
        // A byte behind the reply: it was shifted by a late byte, or more came than was asked.
        const bool inDoubt = device.inDoubt();
        sleepMs(CommandResponse::quietGuardMs(device, static_cast<int>(pace.limitSeconds), pace.pollMs,
                                              readAt - start));
        if (queuedBytes(device.getFtdiHandle()) > 0) {
            before.reset();
            device.repliesInDoubt = true;
            continue;
        }
        if (before && (*before == *reply || (within && within(*before, *reply)))) {
            if (inDoubt)
                device.replyProvesGivenUpBytesLost();
            device.repliesInDoubt = false;
            return {reply, false};
        }
        // A disagreeing reply replaces the held one: without a tolerance, A, B, B is taken at the
        // third ask, A, B, A is not.
        before = std::move(reply);
    }
    // Fewer time-outs than attempts means the logger did answer, but without two agreeing replies
    // in a row.
    return {std::nullopt, timedOut >= pace.attempts};
}

}  // namespace kiv
