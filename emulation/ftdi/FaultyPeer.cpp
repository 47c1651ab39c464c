/*
 * Stands between port and device, acting as the peer to one and as the link to the other. What the
 * device sends is dropped, passed on or queued in held_, and host calls coming the other way
 * release what is due. heldBytes_ must stay the sum of the sizes in held_.
 */
#include "emulation/ftdi/FaultyPeer.h"

namespace kiv::ftdi::emu {

FaultyPeer::FaultyPeer(SerialPeer& device) : device_(device) {}

// The device must outlive this wrapper, which takes back the link it handed out.
FaultyPeer::~FaultyPeer() { device_.attach(nullptr); }

void FaultyPeer::setSilent(bool silent) { silent_ = silent; }

void FaultyPeer::setAnswerDelay(platform::Clock::duration delay) { delay_ = delay; }

void FaultyPeer::attach(PortLink* link)
{
    SerialPeer::attach(link);
    if (!link) {
        held_.clear();
        heldBytes_ = 0;
    }
    device_.attach(link ? static_cast<PortLink*>(this) : nullptr);
}

void FaultyPeer::onHostByte(std::uint8_t byte)
{
    // Bytes already due go out ahead of the device's answer to this byte.
    releaseDue();
    device_.onHostByte(byte);
}

void FaultyPeer::onLineChange() { device_.onLineChange(); }

void FaultyPeer::onPurge()
{
    held_.clear();
    heldBytes_ = 0;
    device_.onPurge();
}

void FaultyPeer::onHostPoll()
{
    device_.onHostPoll();
    releaseDue();
}

void FaultyPeer::send(const std::uint8_t* data, std::size_t n)
{
    if (silent_ || !link_ || n == 0)
        return;
    // Bytes also queue at zero delay while older ones are held, so they cannot overtake them.
    if (delay_ <= platform::Clock::duration::zero() && held_.empty()) {
        link_->send(data, n);
        return;
    }
    held_.push_back({link_->now() + delay_, std::vector<std::uint8_t>(data, data + n)});
    heldBytes_ += n;
}

void FaultyPeer::releaseDue()
{
    if (!link_)
        return;
    const auto t = link_->now();
    // Only the front is checked: if the delay drops from 100 to 10 ms, bytes sent at 5 ms still
    // wait behind those due at 100 ms.
    while (!held_.empty() && held_.front().due <= t) {
        const Held h = std::move(held_.front());
        held_.pop_front();
        heldBytes_ -= h.bytes.size();
        link_->send(h.bytes.data(), h.bytes.size());
    }
}

void FaultyPeer::sendSentAt(platform::Clock::time_point sentAt, const std::uint8_t* data, std::size_t n)
{
    // Bytes that would not be held go through as they were sent; the others are held from then.
    if (silent_ || !link_ || n == 0)
        return;
    if (delay_ <= platform::Clock::duration::zero() && held_.empty()) {
        link_->sendSentAt(sentAt, data, n);
        return;
    }
    // Sent at 100 ms with a 50 ms delay but handed over at 400 ms, bytes are already due and leave
    // at the next release.
    held_.push_back({sentAt + delay_, std::vector<std::uint8_t>(data, data + n)});
    heldBytes_ += n;
}

// Held bytes count too, so a peer that paces itself by this does not keep producing during the
// delay.
std::size_t FaultyPeer::pendingToHost() const { return heldBytes_ + (link_ ? link_->pendingToHost() : 0); }

platform::Clock::time_point FaultyPeer::now() const { return link_ ? link_->now() : platform::now(); }

std::uint32_t FaultyPeer::baudRate() const { return link_ ? link_->baudRate() : 0; }

bool FaultyPeer::dtr() const { return link_ && link_->dtr(); }

std::uint16_t FaultyPeer::flowControl() const { return link_ ? link_->flowControl() : 0; }

}  // namespace kiv::ftdi::emu
