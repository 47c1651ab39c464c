/*
 * Wraps the driver's write, queue and read calls so that a failure shows as a count of 0. Replies
 * can be read in two ways: readReplyBytes blocks until enough bytes are queued or its polls run
 * out, while readQueuedBytes looks once and leaves the waiting to its caller. The pauses go
 * through sleepMs and so follow the platform clock.
 */
#include "connect/DataSources/Connection/SerialPrimitives.h"

#include <algorithm>
#include <array>

#include <chrono>

#include "platform/clock/Clock.h"

namespace kiv {

namespace {
constexpr int kCommandBytePauseMs = 5;
constexpr int kReplyPolls = 100;
constexpr int kReplyPollPauseMs = 1;
}  // namespace

std::uint32_t writeCommandByte(FT_HANDLE handle, std::uint8_t byte)
{
    std::uint32_t written = 0;
    if (FT_Write(handle, &byte, 1, &written) != FT_OK)
        written = 0;
    sleepMs(kCommandBytePauseMs);
    return written;
}

std::uint32_t readReplyBytes(FT_HANDLE handle, std::uint8_t* buffer, std::uint32_t n)
{
    std::uint32_t queued = 0;
    FT_STATUS status = FT_OK;
    // The pause follows each look, the successful one included, so a reply takes at least 1 ms and
    // a silent logger about 100 ms. Only the last look's status counts: a failed look is forgiven
    // when a later one works.
    for (int polls = 0; polls < kReplyPolls; ++polls) {
        queued = 0;
        status = FT_GetQueueStatus(handle, &queued);
        sleepMs(kReplyPollPauseMs);
        if (status == FT_OK && queued >= n)
            break;
    }
    if (status != FT_OK || queued < n)
        return 0;
    std::uint32_t read = 0;
    if (FT_Read(handle, buffer, n, &read) != FT_OK)
        return 0;
    return read;
}

std::uint32_t readQueuedBytes(FT_HANDLE handle, std::uint8_t* buffer, std::uint32_t n, std::uint32_t* queued,
                              bool* driverFailed)
{
    std::uint32_t waiting = 0;
    const bool looked = FT_GetQueueStatus(handle, &waiting) == FT_OK;
    if (!looked)
        waiting = 0;
    // Reported before the size test, so a caller also learns of a reply that is still incomplete.
    if (queued)
        *queued = waiting;
    if (driverFailed)
        *driverFailed = !looked;
    if (waiting < n)
        return 0;
    std::uint32_t read = 0;
    if (FT_Read(handle, buffer, n, &read) != FT_OK) {
        if (driverFailed)
            *driverFailed = true;
        return 0;
    }
    return read;
}

std::uint32_t queuedBytes(FT_HANDLE handle)
{
    std::uint32_t queued = 0;
    if (FT_GetQueueStatus(handle, &queued) != FT_OK)
        return 0;
    return queued;
}

std::uint32_t dropQueuedBytes(FT_HANDLE handle)
{
    std::uint32_t dropped = 0;
    std::array<std::uint8_t, 256> sink{};
    // The queue is looked at again after each read, so bytes that arrive meanwhile go too. With
    // 600 queued, the reads take 256, 256 and 88.
    for (std::uint32_t queued = queuedBytes(handle); queued > 0; queued = queuedBytes(handle)) {
        std::uint32_t read = 0;
        const auto n = std::min<std::uint32_t>(queued, static_cast<std::uint32_t>(sink.size()));
        // A read that yields nothing ends the loop, which would otherwise spin on a queue that
        // never shrinks.
        if (FT_Read(handle, sink.data(), n, &read) != FT_OK || read == 0)
            break;
        dropped += read;
    }
    return dropped;
}

void sleepMs(int milliseconds)
{
    const auto deadline = platform::now() + std::chrono::milliseconds(milliseconds);
    // A sleep may end early, so the time left is worked out again until none remains; zero or a
    // negative argument returns at once.
    for (auto left = deadline - platform::now(); left > platform::Clock::duration::zero();
         left = deadline - platform::now())
        platform::sleepFor(left);
}

}  // namespace kiv
