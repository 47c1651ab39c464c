#pragma once
// Byte-level traffic with one logger. Every driver failure comes back as a count of 0, so
// that callers only ever ask "did the bytes go / come".

#include <chrono>
#include <cstdint>

#include "platform/ftdi/Ftdi.h"

namespace kiv {

// One byte on the command line: ten bits at 19200 baud.
inline constexpr auto kCommandByteOnTheLine = std::chrono::nanoseconds(520'834);

// Writes one byte and pauses, so that a following byte reaches the logger as a separate
// character. Returns the bytes written (1, or 0 on failure); the pause happens either way.
std::uint32_t writeCommandByte(FT_HANDLE handle, std::uint8_t byte);

// Waits (about 100 polls, 1 ms apart) until n bytes are queued, then reads exactly n.
// Returns n, or 0 when they never came or the read failed; a short queue is left unread.
std::uint32_t readReplyBytes(FT_HANDLE handle, std::uint8_t* buffer, std::uint32_t n);

// One look: reads exactly n bytes when at least n are queued; otherwise reads nothing.
// Returns the count read (0 when fewer were queued or the read failed); `queued`, when given,
// gets the count the look found, and `driverFailed` whether the driver failed the look or the
// read (a handle whose port has gone fails every call).
std::uint32_t readQueuedBytes(FT_HANDLE handle, std::uint8_t* buffer, std::uint32_t n,
                              std::uint32_t* queued = nullptr, bool* driverFailed = nullptr);

// Bytes queued for reading, 0 when the driver cannot tell.
std::uint32_t queuedBytes(FT_HANDLE handle);

// Reads and drops what is queued for reading; the count dropped. Unlike a purge, it drops no
// byte that it does not count, however a byte falls between the look and the drop.
std::uint32_t dropQueuedBytes(FT_HANDLE handle);

// Sleeps at least `milliseconds` on the shared clock.
void sleepMs(int milliseconds);

}  // namespace kiv
