// The warning of a download that stopped delivering names how long it waited, to the
// millisecond, however close that is to a whole number of seconds.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <regex>
#include <string>

#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/DeviceDownloadState.h"
#include "connect/DataSources/DownloadManager.h"
#include "emulation/emulator/RecordingSpec.h"
#include "tests/connect/DataSources/Connection/LinkFixture.h"
#include "tests/support/TempFolder.h"

namespace kiv {
namespace {

using emulator::LoggerEmulator;
using emulator::LoggerFamily;
using emulator::Posture;
using emulator::RecordingSpec;
using ftdi::emu::DriverCall;
using ftdi::emu::EmulatedBus;

class DownloadTimeoutLine : public testing_support::LinkFixture {};

TEST_F(DownloadTimeoutLine, ElapsedTimeIsADecimalNumberToTheMillisecond)
{
    // A port that stays silent for that long, for instance while the computer sleeps.
    for (int silentSeconds : {1000, 100000}) {
        SCOPED_TRACE(silentSeconds);
        unplugAll();
        loggers.clear();
        log.clear();
        LoggerEmulator& logger = plugLogger(LoggerFamily::MK4);
        RecordingSpec spec;
        spec.script.still(600, Posture::LyingBack);
        logger.loadRecording(spec);
        connectUpTo(3);
        manager->connectAllStage4_RecordingInfo();
        AttachedDevice& device = deviceAt(0);
        ASSERT_TRUE(device.isFullyConnected());

        // Not one sector comes; the first look at the device count (made only while no sector
        // is waiting) moves time on at once, so the test polls through no 30 s.
        logger.faults().stopStreamingAfterSectors = 0;
        bus.onCall(DriverCall::ListDeviceCount, 1,
                   [this, silentSeconds](EmulatedBus&) { clock.advance(std::chrono::seconds(silentSeconds)); });
        test::TempFolder out;
        DownloadManager downloads;
        downloads.downloadAllDatxFiles(*manager, out.str() + "/");

        EXPECT_EQ(device.getDownloadState(), DL_STATE_FAILED);
        const std::string prefix = "Device " + device.getSerialNumber() + ": data timeout during download, ";
        std::optional<std::string> elapsed;
        for (const std::string& line : log.texts())
            if (line.rfind(prefix, 0) == 0)
                elapsed = line.substr(prefix.size());
        ASSERT_TRUE(elapsed.has_value());
        EXPECT_TRUE(std::regex_match(*elapsed, std::regex(R"(\d+\.\d{3})"))) << *elapsed;
        EXPECT_GE(std::stod(*elapsed), silentSeconds);
        EXPECT_LT(std::stod(*elapsed), silentSeconds + 1);
    }
}

}  // namespace
}  // namespace kiv
