#pragma once
// A small device for the driver tests: answers a command byte with a fixed reply (or with each
// of several in turn), or echoes what it gets, and records what the port told it.

#include <cstdint>
#include <map>
#include <vector>

#include "emulation/ftdi/EmulatedPeer.h"

namespace kiv::ftdi::emu::test {

class ScriptedPeer final : public SerialPeer {
public:
    bool echo = false;
    std::map<std::uint8_t, std::vector<std::uint8_t>> replies;
    // Replies given one after the other, round and round, to a command byte; ahead of `replies`.
    std::map<std::uint8_t, std::vector<std::vector<std::uint8_t>>> repliesInTurn;
    std::vector<std::uint8_t> received;
    std::vector<platform::Clock::time_point> receivedAt;
    int lineChanges = 0;
    int purges = 0;
    int polls = 0;
    bool lastDtr = false;
    std::uint32_t lastBaud = 0;

    PortLink* link() const { return link_; }

    void onHostByte(std::uint8_t byte) override
    {
        received.push_back(byte);
        receivedAt.push_back(link_->now());
        if (echo)
            link_->send(&byte, 1);
        if (const auto turns = repliesInTurn.find(byte); turns != repliesInTurn.end() && !turns->second.empty()) {
            const std::vector<std::uint8_t>& reply = turns->second[nextTurn_[byte]++ % turns->second.size()];
            link_->send(reply.data(), reply.size());
        } else if (const auto it = replies.find(byte); it != replies.end()) {
            link_->send(it->second.data(), it->second.size());
        }
    }
    void onLineChange() override
    {
        ++lineChanges;
        lastDtr = link_->dtr();
        lastBaud = link_->baudRate();
    }
    void onPurge() override { ++purges; }
    void onHostPoll() override { ++polls; }

private:
    std::map<std::uint8_t, std::size_t> nextTurn_;
};

}  // namespace kiv::ftdi::emu::test
