/*
 * Carries a peer's bytes to the host through one queue, which visible_ and inChip_ divide into
 * bytes the host may read, bytes waiting in the chip and bytes still on the wire. No thread or
 * timer runs here: sends, visibleBytes() and rate or format changes call advance(), which works
 * out what has happened up to now. Host-side methods rely on the bus holding its lock; link
 * methods that read or change port state take that same recursive mutex, so a peer may call them
 * from inside its callbacks.
 */
#include "emulation/ftdi/EmulatedPort.h"

#include <algorithm>
#include <utility>

namespace kiv::ftdi::emu {

namespace {

constexpr std::uint64_t kNanosPerSecond = 1'000'000'000;

}  // namespace

EmulatedPort::EmulatedPort(PortSetup setup, std::recursive_mutex& busMutex) : setup_(std::move(setup)), mutex_(busMutex)
{
}

EmulatedPort::~EmulatedPort() { disconnectPeer(); }

void EmulatedPort::connectPeer()
{
    // attached_ is set before the call, so the port already counts as connected if the peer calls
    // back; a repeated connect does nothing.
    if (setup_.peer && !attached_) {
        attached_ = true;
        setup_.peer->attach(this);
    }
}

void EmulatedPort::disconnectPeer()
{
    if (setup_.peer && attached_) {
        attached_ = false;
        setup_.peer->attach(nullptr);
    }
}

void EmulatedPort::returnFromCycle()
{
    if (setup_.locationAfterCycle) {
        setup_.locationId = *setup_.locationAfterCycle;
        setup_.locationAfterCycle.reset();
    }
}

void EmulatedPort::send(const std::uint8_t* data, std::size_t n)
{
    std::lock_guard lock(mutex_);
    if (n == 0)
        return;
    const time_point t = now();
    advance(t);
    // On a busy wire the new bytes join the running burst and are timed by their place in it; only
    // an idle wire needs a new start time.
    if (bytesOnWire() == 0)
        restartWireTiming(std::max({t, lastArrival_, sendFloor_}));
    queue_.append(data, n);
}

void EmulatedPort::sendSentAt(time_point sentAt, const std::uint8_t* data, std::size_t n)
{
    std::lock_guard lock(mutex_);
    if (n == 0)
        return;
    const time_point t = now();
    advance(t);
    // The start is at most now and at least the last arrival, so bursts do not overlap: for bytes
    // sent at 5 ms when the previous one arrived at 7 ms, it is 7 ms.
    if (bytesOnWire() == 0)
        restartWireTiming(std::max(std::min(sentAt, t), lastArrival_));
    queue_.append(data, n);
}

std::size_t EmulatedPort::pendingToHost() const
{
    std::lock_guard lock(mutex_);
    return queue_.size();
}

platform::Clock::time_point EmulatedPort::now() const { return platform::now(); }

std::uint32_t EmulatedPort::baudRate() const
{
    std::lock_guard lock(mutex_);
    return settings_.baudRate;
}

bool EmulatedPort::dtr() const
{
    std::lock_guard lock(mutex_);
    return settings_.dtr;
}

std::uint16_t EmulatedPort::flowControl() const
{
    std::lock_guard lock(mutex_);
    return settings_.flowControl;
}

void EmulatedPort::open()
{
    const bool dtrWasRaised = settings_.dtr;
    settings_ = PortSettings{};
    if (dtrWasRaised)
        lineChanged();
}

void EmulatedPort::close()
{
    if (std::exchange(settings_.dtr, false))
        lineChanged();
}

std::size_t EmulatedPort::visibleBytes()
{
    advance(now());
    return visible_;
}

void EmulatedPort::takeVisible(std::uint8_t* out, std::size_t n)
{
    // visible_ grows only in advance(), so visibleBytes() has to run first; a larger n is cut
    // without telling the caller.
    n = std::min(n, visible_);
    queue_.take(out, n);
    visible_ -= n;
}

void EmulatedPort::hostWrite(std::uint8_t byte)
{
    // The byte reaches the device one character time after the line towards it is free.
    const auto charTime = std::chrono::nanoseconds(
        (settings_.bitsPerCharacter() * kNanosPerSecond + settings_.baudRate - 1) / settings_.baudRate);
    // At 9600 baud and 10 bits charTime rounds up to 1,041,667 ns, so two bytes written at the
    // same instant arrive after 1,041,667 and 2,083,334 ns.
    hostLineFree_ = std::max(now(), hostLineFree_) + charTime;
    sendFloor_ = hostLineFree_;
    if (setup_.peer && attached_)
        setup_.peer->onHostByte(byte);
    // The floor holds only during onHostByte(); what the peer sends later starts by the clock.
    sendFloor_ = time_point{};
}

void EmulatedPort::hostPoll()
{
    if (setup_.peer && attached_)
        setup_.peer->onHostPoll();
}

void EmulatedPort::purge()
{
    // The counters are cleared with the queue and before the peer is told, so a peer that sends
    // from onPurge() finds an idle wire and starts a new burst.
    queue_.clear();
    visible_ = 0;
    inChip_ = 0;
    burstArrived_ = 0;
    if (setup_.peer && attached_)
        setup_.peer->onPurge();
}

void EmulatedPort::setBaudRate(std::uint32_t baud)
{
    const time_point t = now();
    // Must run before the rate changes, or bytes that arrived at the old rate would be timed at
    // the new one. A half-sent byte then starts again in full.
    advance(t);
    settings_.baudRate = baud;
    restartWireTiming(std::max(t, lastArrival_));
    lineChanged();
}

void EmulatedPort::setDataCharacteristics(std::uint8_t wordLength, std::uint8_t stopBits, std::uint8_t parity)
{
    const time_point t = now();
    advance(t);
    settings_.wordLength = wordLength;
    settings_.stopBits = stopBits;
    settings_.parity = parity;
    restartWireTiming(std::max(t, lastArrival_));
}

void EmulatedPort::setFlowControl(std::uint16_t mode, std::uint8_t xon, std::uint8_t xoff)
{
    settings_.flowControl = mode;
    settings_.xon = xon;
    settings_.xoff = xoff;
    lineChanged();
}

void EmulatedPort::setDtr(bool raised)
{
    settings_.dtr = raised;
    lineChanged();
}

void EmulatedPort::setTimeouts(std::uint32_t readMs, std::uint32_t writeMs)
{
    settings_.readTimeoutMs = readMs;
    settings_.writeTimeoutMs = writeMs;
}

void EmulatedPort::lineChanged()
{
    if (setup_.peer && attached_)
        setup_.peer->onLineChange();
}

void EmulatedPort::restartWireTiming(time_point t)
{
    burstStart_ = t;
    burstArrived_ = 0;
}

// Byte k (from 1) of the current burst has fully arrived at this time.
platform::Clock::time_point EmulatedPort::arrivalOf(std::uint64_t k) const
{
    // Needs a baud rate above 0. Rounding up here and down in arrivedBy() makes the two agree: at
    // arrivalOf(k), byte k counts as arrived.
    const unsigned __int128 bits = static_cast<unsigned __int128>(k) * settings_.bitsPerCharacter() * kNanosPerSecond;
    const auto nanos = static_cast<std::int64_t>((bits + settings_.baudRate - 1) / settings_.baudRate);
    return burstStart_ + std::chrono::nanoseconds(nanos);
}

// How many bytes of the current burst have fully arrived by t.
std::uint64_t EmulatedPort::arrivedBy(time_point t) const
{
    if (t <= burstStart_)
        return 0;
    // At 3,000,000 baud the product below would overflow 64 bits after about 6,149 s, hence the
    // 128-bit type.
    const auto nanos = static_cast<unsigned __int128>((t - burstStart_).count());
    return static_cast<std::uint64_t>(nanos * settings_.baudRate /
                                      (static_cast<unsigned __int128>(settings_.bitsPerCharacter()) * kNanosPerSecond));
}

void EmulatedPort::moveIntoChip(std::uint64_t n)
{
    if (n == 0)
        return;
    // The latency timer runs from the first byte in the chip, so this must be read before
    // burstArrived_ moves on.
    if (inChip_ == 0)
        chipSince_ = arrivalOf(burstArrived_ + 1);
    burstArrived_ += n;
    inChip_ += n;
    lastArrival_ = arrivalOf(burstArrived_);
}

void EmulatedPort::advance(time_point t)
{
    // Each pass handles the next event up to t. With 100 bytes at 115200 baud, 8N1 and 16 ms
    // latency, 62 fill a packet at 5.38 ms; byte 63 arrives at 5.47 ms and the timer sends the
    // last 38 at 21.47 ms.
    for (;;) {
        const std::size_t onWire = bytesOnWire();
        if (inChip_ == 0) {
            if (onWire == 0 || arrivalOf(burstArrived_ + 1) > t)
                return;
            moveIntoChip(1);
            continue;
        }
        const time_point flushAt = chipSince_ + std::chrono::milliseconds(settings_.latencyMs);
        const std::size_t toFill = kPacketPayload - inChip_;
        // With too few bytes on the wire to fill the packet, max() leaves the decision to the
        // timer.
        const time_point fillAt = onWire >= toFill ? arrivalOf(burstArrived_ + toFill) : time_point::max();
        if (fillAt <= flushAt && fillAt <= t) {
            moveIntoChip(toFill);
        } else if (flushAt < fillAt && flushAt <= t) {
            // The packet takes only what had arrived when the timer ran out, even if t is much
            // later.
            moveIntoChip(std::min<std::uint64_t>(onWire, arrivedBy(flushAt) - burstArrived_));
        } else {
            moveIntoChip(std::min<std::uint64_t>(onWire, arrivedBy(t) - burstArrived_));
            return;
        }
        visible_ += inChip_;
        inChip_ = 0;
    }
}

}  // namespace kiv::ftdi::emu
