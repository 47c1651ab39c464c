#pragma once
// Puts a misbehaving line between a port and the device behind it: a logger that has gone
// silent (everything it sends is lost) or one that answers late (everything it sends is held
// back for a while). Wraps any SerialPeer; plug the FaultyPeer into the port in its place.
//
// Held bytes go out at the first host call (write, queue status, read) at or after their due
// time, in the order they were sent, and then take their normal time on the wire.

#include <cstdint>
#include <deque>
#include <vector>

#include "platform/clock/Clock.h"
#include "emulation/ftdi/EmulatedPeer.h"

namespace kiv::ftdi::emu {

class FaultyPeer final : public SerialPeer, private PortLink {
public:
    explicit FaultyPeer(SerialPeer& device);
    ~FaultyPeer() override;
    FaultyPeer(const FaultyPeer&) = delete;
    FaultyPeer& operator=(const FaultyPeer&) = delete;

    void setSilent(bool silent);
    void setAnswerDelay(platform::Clock::duration delay);

    void attach(PortLink* link) override;
    void onHostByte(std::uint8_t byte) override;
    void onLineChange() override;
    void onPurge() override;
    void onHostPoll() override;

private:
    struct Held {
        platform::Clock::time_point due;
        std::vector<std::uint8_t> bytes;
    };

    // PortLink, as the wrapped device sees it.
    void send(const std::uint8_t* data, std::size_t n) override;
    void sendSentAt(platform::Clock::time_point sentAt, const std::uint8_t* data, std::size_t n) override;
    std::size_t pendingToHost() const override;
    platform::Clock::time_point now() const override;
    std::uint32_t baudRate() const override;
    bool dtr() const override;
    std::uint16_t flowControl() const override;

    void releaseDue();

    SerialPeer& device_;
    bool silent_ = false;
    platform::Clock::duration delay_{};
    std::deque<Held> held_;
    std::size_t heldBytes_ = 0;
};

}  // namespace kiv::ftdi::emu
