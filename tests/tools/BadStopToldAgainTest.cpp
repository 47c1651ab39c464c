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

}  // namespace
}  // namespace kiv
