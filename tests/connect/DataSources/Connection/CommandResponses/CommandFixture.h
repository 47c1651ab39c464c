#pragma once
// Scripted or emulated loggers on open ports, put past the handshake by hand, for running one
// command at a time.

#include <string>
#include <vector>

#include "tests/connect/DataSources/Connection/LinkFixture.h"

namespace kiv::testing_support {

class CommandFixture : public LinkFixture {
protected:
    // `count` scripted MK4 loggers with serials MK140001, MK140002, ...
    std::vector<ScriptedPeer*> scriptedLoggers(int count)
    {
        std::vector<ScriptedPeer*> peers;
        for (int i = 0; i < count; ++i)
            peers.push_back(&plugScripted("mK4uC01_14000" + std::to_string(i + 1)));
        return peers;
    }

    // Opens every port and marks every logger connected.
    void connectByHand()
    {
        connectUpTo(1);
        for (AttachedDevice* device : devices())
            device->setKivConnected(true);
    }

    // The state in which the recording commands address a logger.
    static void readyForRecordingInfo(AttachedDevice& device)
    {
        device.setDeviceInfoRead(true);
        device.setRecordingInfoRead(false);
    }

    static std::size_t countOf(const std::vector<std::uint8_t>& bytes, std::uint8_t b)
    {
        std::size_t n = 0;
        for (std::uint8_t x : bytes)
            n += x == b ? 1 : 0;
        return n;
    }
};

}  // namespace kiv::testing_support
