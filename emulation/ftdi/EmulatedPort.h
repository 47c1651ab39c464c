#pragma once
// One simulated USB serial port of the EmulatedBus: line settings, the receive path from the
// device to the host with its timing, and the link the device (SerialPeer) sends through.
//
// Receive timing, kept simple:
// - The peer's bytes go out on the wire one after the other; a character takes
//   bitsPerCharacter() / baud seconds (10 bits for 8N1), so byte k of an unbroken burst has
//   fully arrived k character times after the burst started. A burst starts when the peer
//   sends onto an idle wire, and never before the host byte it answers has reached the device;
//   bytes the peer hands over only at a later host call start when it sent them (sendSentAt).
// - Arrived bytes wait in the chip until a packet goes to the host: as soon as 62 bytes have
//   gathered, or when the latency timer has run since the first of them arrived.
// - Only bytes in a sent packet are visible to FT_GetQueueStatus and FT_Read. The host side
//   has no size limit; a peer paces itself with pendingToHost().
// - A baud-rate change restarts the timing of the bytes still on the wire at the new rate.
// Time is the shared platform clock; the port looks at it whenever the host calls.

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "platform/clock/Clock.h"
#include "emulation/ftdi/ByteQueue.h"
#include "emulation/ftdi/EmulatedPeer.h"
#include "emulation/ftdi/PortSettings.h"
#include "emulation/ftdi/PortSetup.h"

namespace kiv::ftdi::emu {

class EmulatedPort final : public PortLink {
public:
    // Payload bytes of one USB packet from the chip to the host.
    static constexpr std::size_t kPacketPayload = 62;

    EmulatedPort(PortSetup setup, std::recursive_mutex& busMutex);
    ~EmulatedPort() override;
    EmulatedPort(const EmulatedPort&) = delete;
    EmulatedPort& operator=(const EmulatedPort&) = delete;

    // PortLink, for the peer.
    void send(const std::uint8_t* data, std::size_t n) override;
    void sendSentAt(platform::Clock::time_point sentAt, const std::uint8_t* data, std::size_t n) override;
    std::size_t pendingToHost() const override;
    platform::Clock::time_point now() const override;
    std::uint32_t baudRate() const override;
    bool dtr() const override;
    std::uint16_t flowControl() const override;

    const PortSetup& setup() const { return setup_; }
    // Back from a re-cycle: a port that shared its location id enumerates with its own now.
    void returnFromCycle();
    const PortSettings& settings() const { return settings_; }

    void connectPeer();
    void disconnectPeer();

    // Host side; the bus holds its lock around these.
    void open();
    void close();
    std::size_t visibleBytes();
    void takeVisible(std::uint8_t* out, std::size_t n);
    void hostWrite(std::uint8_t byte);
    void hostPoll();
    void purge();
    void setBaudRate(std::uint32_t baud);
    void setDataCharacteristics(std::uint8_t wordLength, std::uint8_t stopBits, std::uint8_t parity);
    void setFlowControl(std::uint16_t mode, std::uint8_t xon, std::uint8_t xoff);
    void setDtr(bool raised);
    void setLatency(std::uint8_t ms) { settings_.latencyMs = ms; }
    void setTimeouts(std::uint32_t readMs, std::uint32_t writeMs);

private:
    using time_point = platform::Clock::time_point;
    using duration = platform::Clock::duration;

    void advance(time_point t);
    time_point arrivalOf(std::uint64_t k) const;
    std::uint64_t arrivedBy(time_point t) const;
    void moveIntoChip(std::uint64_t n);
    std::size_t bytesOnWire() const { return queue_.size() - visible_ - inChip_; }
    void restartWireTiming(time_point t);
    void lineChanged();

    PortSetup setup_;
    std::recursive_mutex& mutex_;
    PortSettings settings_;
    bool attached_ = false;

    // [visible to the host | in the chip | on the wire], oldest first.
    ByteQueue queue_;
    std::size_t visible_ = 0;
    std::size_t inChip_ = 0;
    time_point chipSince_{};
    time_point burstStart_{};
    std::uint64_t burstArrived_ = 0;
    time_point lastArrival_{};
    // While the peer answers a host byte: when that byte reached the device.
    time_point sendFloor_{};
    // When the last host byte has reached the device.
    time_point hostLineFree_{};
};

}  // namespace kiv::ftdi::emu
