// On a road where every logger answers at once and whole, the host sends each logger the same
// bytes as ever, with one confirming ask for each value it takes only when two replies agree.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "emulation/emulator/RecordingSpec.h"
#include "emulation/ftdi/EmulatedPeer.h"
#include "tests/connect/DataSources/Connection/LinkFixture.h"

namespace kiv {
namespace {

using emulator::LoggerEmulator;
using emulator::LoggerFamily;
using emulator::Posture;
using emulator::RecordingSpec;

// Stands between a port and its logger and keeps every byte the host writes.
class ListeningPeer final : public ftdi::emu::SerialPeer {
public:
    explicit ListeningPeer(LoggerEmulator& logger) : logger_(logger) {}
    void attach(ftdi::emu::PortLink* link) override
    {
        SerialPeer::attach(link);
        logger_.attach(link);
    }
    void onHostByte(std::uint8_t byte) override
    {
        heard.push_back(byte);
        logger_.onHostByte(byte);
    }
    void onLineChange() override { logger_.onLineChange(); }
    void onPurge() override { logger_.onPurge(); }
    void onHostPoll() override { logger_.onHostPoll(); }

    std::vector<std::uint8_t> heard;

private:
    LoggerEmulator& logger_;
};

class CleanRoadTraffic : public testing_support::LinkFixture {};

TEST_F(CleanRoadTraffic, EachLoggerHearsTheCommandsOfTheRoadOnceEach)
{
    struct Case {
        LoggerFamily family;
        // Stages 2 to 8 (stages 6 to 8 have nothing left to ask); "...." stands for the four
        // bytes of the device time. What decides the download, its decoding and what is written
        // back is asked twice, and taken when the two replies agree.
        const char* heard;
    };
    const Case cases[] = {
        {LoggerFamily::MK4, "dcuvvrrnooggzzjjxxlllHHt...."},
        {LoggerFamily::MK4Plus, "dcuvvrrnooggzzjjxxlllmHHt...."},
        {LoggerFamily::Micro, "dcuvvrrnooggzzjjxxlllHHt...."},
    };
    RecordingSpec spec;
    spec.script.still(600, Posture::LyingBack).move(120, Posture::Standing);
    std::vector<std::unique_ptr<ListeningPeer>> listeners;
    for (const Case& c : cases) {
        LoggerEmulator& logger = makeLogger(c.family, static_cast<std::uint16_t>(0x1230 + listeners.size()));
        logger.loadRecording(spec);
        listeners.push_back(std::make_unique<ListeningPeer>(logger));
        ports.push_back(plugPeer(logger.eepromSerial(), logger.eepromDescription(), listeners.back().get()));
    }
    connectUpTo(3);
    manager->connectAllStage4_RecordingInfo();
    manager->connectAllStage5_FTDI();
    manager->connectAllStage6_KIV();
    manager->connectAllStage7_KIVDeviceInfo();
    manager->connectAllStage8_RecordingInfo();

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::string heard(listeners[i]->heard.begin(), listeners[i]->heard.end());
        const std::size_t time = heard.find('t');
        if (time != std::string::npos && heard.size() >= time + 5)
            heard.replace(time + 1, 4, "....");
        EXPECT_EQ(heard, cases[i].heard) << i;
        EXPECT_FALSE(deviceAt(static_cast<int>(i)).connectionFailed) << i;
        EXPECT_TRUE(deviceAt(static_cast<int>(i)).getRecordingInfoRead()) << i;
    }
    EXPECT_FALSE(log.contains(log::Level::WARNING, ""));
    // The listeners go before the bus does.
    unplugAll();
}

}  // namespace
}  // namespace kiv
