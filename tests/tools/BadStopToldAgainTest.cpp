// A bad-stopped logger tells the last sector it wrote when asked. One garble that repeats can
// make its two replies in a row agree on a stop sector short of its recording, or on none at all,
// and nothing else the logger tells gives it away: its LED-flash count is read from the very
// sector the reply names. Such an answer is never the only ground for erasing the recording:
// where the memory past the told stop is written, the logger is asked again, and it is set up only
// when it tells the same stop again. An honest logger tells the same stop every time, whatever
// an older recording left past it.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>

#include "base/Log.h"
#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/DeviceDownloadState.h"
#include "connect/DataSources/ProgrammingState.h"
#include "emulation/emulator/LoggerEmulator.h"
#include "emulation/emulator/LoggerFaults.h"
#include "emulation/emulator/LoggerProtocol.h"
#include "emulation/emulator/RecordingSpec.h"
#include "tests/connect/DataSources/DeviceRoadFixture.h"
#include "tools/DeviceRoad.h"

namespace kiv {
namespace {

using emulator::LoggerEmulator;
using emulator::LoggerFamily;
using emulator::Posture;
using emulator::RecordingSpec;

class BadStopToldAgain : public testing_support::DeviceRoadFixture {
protected:
    // The download and the set-up wait out an MK4's rest after it streamed; coarser polls get
    // there in less wall time.
    BadStopToldAgain() { bus.setPollCost(std::chrono::microseconds(100)); }

    bool runRoad()
    {
        printed.str("");
        return tools::DeviceRoad(*usbManager, printed).run();
    }

    AttachedDevice* deviceWithSerial(const std::string& serial)
    {
        for (AttachedDevice* device : devices())
            if (device->getSerialNumber() == serial)
                return device;
        ADD_FAILURE() << "no device " << serial;
        return nullptr;
    }

    std::ostringstream printed;
};

// A recording of an hour, bad-stopped, on a logger and its clean twin. The first's stop-sector
// replies come garbled alike twice in a row: to a stop a few sectors in, or to none. Its road must not set it up, nor report its recording through; the
// next road, with a whole reply, brings it through as its twin. Where it told none, the sector it
// would write next may come cut as well: a sector that did not come whole was not found erased.
TEST_F(BadStopToldAgain, AStopOneGarbleRepeatedCouldHaveToldNeverErasesTheRecording)
{
    struct Case {
        const char* name;
        LoggerFamily family;
        std::uint8_t garbledTo;  // the first byte of the reply: the sector after the last one
        bool inDock = false;
        std::optional<std::uint8_t> lookCutOn = std::nullopt;  // the command whose next reply is cut short
    };
    const Case cases[] = {
        {"MK4, told a stop at sector 15", LoggerFamily::MK4, 16},
        {"MK4, told it wrote nothing", LoggerFamily::MK4, 0},
        {"Micro, told a stop at sector 15", LoggerFamily::Micro, 16},
        {"MK4Plus, told it wrote nothing", LoggerFamily::MK4Plus, 1},
        {"MK4 in a dock, told a stop at sector 15", LoggerFamily::MK4, 16, true},
        {"MK4Plus, told it wrote nothing, the sector after cut", LoggerFamily::MK4Plus, 1, false,
         emulator::protocol::kReadSectorDirect},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        RecordingSpec spec;
        spec.seed = 226;
        spec.script.still(1800, Posture::LyingBack).move(1800, Posture::Standing);
        spec.badStop = true;
        plugTwinsHolding(spec, c.family, 226, {}, c.inDock);
        LoggerEmulator& garbled = *loggers[0];
        const std::uint32_t stop = garbled.memory()->stopSector();
        ASSERT_GT(stop, 20u);
        using Garble = emulator::LoggerFaults::GarbleReply;
        constexpr std::uint8_t kAsk = emulator::protocol::kReadStopSectorBadStop;
        garbled.faults().garbleReplies = {Garble{kAsk, 0, c.garbledTo, 2}, Garble{kAsk, 1, 0, 2}, Garble{kAsk, 2, 0, 2}};
        if (c.lookCutOn)
            garbled.faults().cutReplyOnce = emulator::LoggerFaults::CutReply{*c.lookCutOn, 200};
        const std::uint16_t setUps = garbled.state().setupNumber;

        log::ScopedObserver observer;
        EXPECT_FALSE(runRoad()) << printed.str();
        ASSERT_EQ(devices().size(), 2u);
        AttachedDevice& device = *devices()[0];
        AttachedDevice& twinDevice = *devices()[1];
        EXPECT_EQ(twinDevice.getProgrammingState(), PROG_STATE_SUCCESS) << printed.str();
        EXPECT_NE(device.getProgrammingState(), PROG_STATE_SUCCESS) << printed.str();
        EXPECT_EQ(garbled.state().setupNumber, setUps);
        ASSERT_NE(garbled.memory(), nullptr);
        EXPECT_EQ(garbled.memory()->stopSector(), stop);
        EXPECT_NE(device.getDownloadState(), DL_STATE_SUCCESSFUL);
        EXPECT_TRUE(device.getRecordingInfo().getDownloadedFilePaths().empty());
        EXPECT_EQ(datxFiles(), 1u) << "only the twin's file";
        EXPECT_TRUE(observer.contains(log::Level::WARNING, "please try again")) << printed.str();

        // Plugged in again, it tells its stop whole and comes through as its twin did.
        const std::string serial = device.getSerialNumber();
        const std::vector<std::uint8_t> twinsFile = bytesAfterHeaderOf(twinDevice);
        newUsbManager();
        runRoad();
        AttachedDevice* again = deviceWithSerial(serial);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->getProgrammingState(), PROG_STATE_SUCCESS) << printed.str();
        EXPECT_TRUE(bytesAfterHeaderOf(*again) == twinsFile);
    }
}

// A memory told empty is looked at where the logger would write next, and a sector found erased
// there bears the told stop out. The request for that sector may be garbled on its way into one
// for another sector, which an unfinished memory leaves erased: that alone must never erase the
// recording. Seen on an MK4Plus whose stop replies came as none twice, with the look's address
// garbled to a sector far past its recording.
TEST_F(BadStopToldAgain, ALookGarbledToAnotherSectorNeverErasesTheRecording)
{
    struct Case {
        const char* name;
        std::uint8_t garbledTo;  // each of the stop reply's three bytes
        std::uint8_t flip;       // into the look's most significant address byte
    };
    const Case cases[] = {
        {"told none, the look asked for sector 65536", 0xFF, 0x01},
        {"told none, the look asked for sector 4194304", 0xFF, 0x40},
        {"told it wrote only sector 0, the look asked for sector 65537", 0x01, 0x01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        using Garble = emulator::LoggerFaults::GarbleReply;
        constexpr std::uint8_t kAsk = emulator::protocol::kReadStopSectorBadStop;
        constexpr std::uint8_t kLook = emulator::protocol::kReadSectorDirect;
        const auto plug = [&] {
            startOver();
            RecordingSpec spec;
            spec.seed = 227;
            spec.script.still(1800, Posture::LyingBack).move(1800, Posture::Standing);
            spec.badStop = true;
            plugTwinsHolding(spec, LoggerFamily::MK4Plus, 227);
            LoggerEmulator& garbled = *loggers[0];
            const std::uint8_t high = c.garbledTo == 0xFF ? 0xFF : 0;
            garbled.faults().garbleReplies = {Garble{kAsk, 0, c.garbledTo, 2}, Garble{kAsk, 1, high, 2},
                                              Garble{kAsk, 2, high, 2}};
            return &garbled;
        };
        // Where the look's request comes among the bytes the logger hears, on the same road
        // without the garble.
        LoggerEmulator* probe = plug();
        runRoad();
        const std::vector<std::uint32_t> looks = probe->requestsHeardAt(kLook);
        ASSERT_FALSE(looks.empty()) << printed.str();

        LoggerEmulator& garbled = *plug();
        const std::uint32_t stop = garbled.memory()->stopSector();
        const std::uint16_t setUps = garbled.state().setupNumber;
        garbled.faults().hostBytes.push_back({looks.front() + 1, c.flip});
        EXPECT_FALSE(runRoad()) << printed.str();
        ASSERT_GE(garbled.hostBytesHeard(), looks.front() + 1) << "the garble did not come into play";
        AttachedDevice& device = *devices()[0];
        EXPECT_NE(device.getProgrammingState(), PROG_STATE_SUCCESS) << printed.str();
        EXPECT_EQ(garbled.state().setupNumber, setUps);
        ASSERT_NE(garbled.memory(), nullptr);
        EXPECT_EQ(garbled.memory()->stopSector(), stop);
        EXPECT_NE(device.getDownloadState(), DL_STATE_SUCCESSFUL);
    }
}

}  // namespace
}  // namespace kiv
