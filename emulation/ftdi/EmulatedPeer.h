#pragma once
// The contract between the emulated FTDI bus (the port side) and the logger emulators
// (the device side). A port owns at most one SerialPeer: the device plugged into it.
//
// Timing: bytes the peer sends are queued on the wire. The wire carries them one after the
// other at 10 bits per byte at the port's current baud rate; the host sees a byte only
// after it has fully arrived and the port's latency timer has passed (see EmulatedBus).

#include <cstddef>
#include <cstdint>

#include "platform/clock/Clock.h"

namespace kiv::ftdi::emu {

// What the peer sees of its port. Implemented by the bus.
class PortLink {
public:
    virtual ~PortLink() = default;
    // Queues bytes towards the host, behind whatever is already on the wire.
    virtual void send(const std::uint8_t* data, std::size_t n) = 0;
    // The same for bytes the peer sent at `sentAt`, which may have passed while the host did
    // not call: they went onto the wire then, not when the peer gets to hand them over.
    virtual void sendSentAt(platform::Clock::time_point sentAt, const std::uint8_t* data, std::size_t n)
    {
        static_cast<void>(sentAt);
        send(data, n);
    }
    // Bytes sent by the peer that the host has not read yet (on the wire or queued).
    virtual std::size_t pendingToHost() const = 0;
    virtual platform::Clock::time_point now() const = 0;
    virtual std::uint32_t baudRate() const = 0;
    virtual bool dtr() const = 0;
    virtual std::uint16_t flowControl() const = 0;
};

// A device behind a port.
class SerialPeer {
public:
    virtual ~SerialPeer() = default;
    // The port the peer is plugged into; null when unplugged.
    virtual void attach(PortLink* link) { link_ = link; }
    // One byte written by the host (FT_Write hands bytes over one at a time).
    virtual void onHostByte(std::uint8_t byte) = 0;
    // Baud rate, DTR or flow control changed.
    virtual void onLineChange() {}
    // The host purged the port's buffers (the bus has dropped the bytes still queued).
    virtual void onPurge() {}
    // The host asked for the queue status or read: a streaming peer uses this to keep
    // its outgoing queue filled lazily (a long download is never generated at once).
    virtual void onHostPoll() {}

protected:
    PortLink* link_ = nullptr;
};

}  // namespace kiv::ftdi::emu
