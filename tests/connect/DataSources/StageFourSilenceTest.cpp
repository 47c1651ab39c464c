// A logger that leaves any command of the recording-information sequence unanswered in stage 4
// is not counted as read there: stage 8 asks it everything again.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/RecordingInfo.h"
#include "core/parse/DatxHeader.h"
#include "emulation/emulator/RecordingMemory.h"
#include "emulation/emulator/RecordingSpec.h"
#include "tests/connect/DataSources/Connection/LinkFixture.h"

namespace kiv {
namespace {

using emulator::LoggerEmulator;
using emulator::LoggerFamily;
using emulator::Posture;
using emulator::RecordingSpec;
using ftdi::emu::DriverCall;

// These tests plug emulated loggers that hold a short recording, connect them up to stage 3, then
// call stages 4 and 8 by hand so the state between the two can be checked. A fault set on the
// emulator silences a logger from a chosen command byte onwards. One test lifts that fault between
// the stages and expects a recovery, the other leaves it in place and expects a failure. Results
// are read from the device's flags, the emulator's state and the log.
class StageFourSilence : public testing_support::LinkFixture {};

TEST_F(StageFourSilence, AnyUnansweredCommandIsAskedAgainInStageEight)
{
    struct Case {
        const char* name;
        LoggerFamily family;
        std::uint8_t silentFrom;
    };
    const Case cases[] = {
        {"recording information", LoggerFamily::MK4, 'x'},
        {"accelerations", LoggerFamily::MK4, 'l'},
        {"magnetometer offsets", LoggerFamily::MK4Plus, 'm'},
        {"EEPROM", LoggerFamily::MK4Plus, 'H'},
        {"device time", LoggerFamily::Micro, 't'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so index 0 and 1 below mean this case's loggers only after
        // the earlier ones are gone; the log checks likewise need an empty log.
        unplugAll();
        loggers.clear();
        log.clear();
        LoggerEmulator& logger = plugLogger(c.family);
        RecordingSpec spec;
        spec.script.still(600, Posture::LyingBack);
        logger.loadRecording(spec);
        // A healthy neighbour with the same recording, at index 1, shows that one logger's silence
        // does not hold back another's reading.
        plugLogger(c.family).loadRecording(spec);
        connectUpTo(3);
        // Set only after stage 3, so that the earlier stages still get their answers.
        logger.faults().silentFromCommand = c.silentFrom;

        manager->connectAllStage4_RecordingInfo();
        AttachedDevice& device = deviceAt(0);
        ASSERT_TRUE(logger.faults().silent) << "the logger was never asked";
        EXPECT_FALSE(device.getRecordingInfoRead());
        EXPECT_FALSE(device.connectionFailed);
        // Silence in stage 4 is neither a failure nor worth a warning, as stage 8 still follows.
        EXPECT_FALSE(log.contains(log::Level::WARNING, "timed out"));
        EXPECT_TRUE(deviceAt(1).getRecordingInfoRead());

        // It answers again: stage 8 reads it whole and leaves the one read in stage 4 alone.
        logger.faults().silent = false;
        logger.faults().silentFromCommand.reset();
        // Zeroed so that a value other than 0 afterwards can only come from stage 8.
        logger.state().clockSetValue = 0;
        const auto otherWrites = bus.status(ports[1]).bytesWritten;
        manager->connectAllStage8_RecordingInfo();
        EXPECT_TRUE(device.getRecordingInfoRead());
        EXPECT_FALSE(device.connectionFailed);
        EXPECT_NE(logger.state().clockSetValue, 0u) << "the device time was set in stage 8";
        EXPECT_EQ(device.getRecordingInfo().getHeader(0).stopSector, logger.memory()->stopSector());
        EXPECT_FALSE(log.contains(log::Level::WARNING, "timed out"));
        EXPECT_TRUE(deviceAt(1).getRecordingInfoRead());
        // Only the acceleration reads (and the offsets, where the model has them) go to every
        // connected logger in each pass.
        EXPECT_EQ(bus.status(ports[1]).bytesWritten - otherWrites, c.family == LoggerFamily::MK4Plus ? 4u : 3u);
    }
}

TEST_F(StageFourSilence, LoggerSilentForGoodFromAnyCommandIsFailedInStageEight)
{
    for (std::uint8_t command : {std::uint8_t('z'), std::uint8_t('l'), std::uint8_t('t')}) {
        SCOPED_TRACE(std::string(1, char(command)));
        unplugAll();
        loggers.clear();
        log.clear();
        LoggerEmulator& logger = plugLogger(LoggerFamily::MK4);
        RecordingSpec spec;
        spec.script.still(600, Posture::LyingBack);
        logger.loadRecording(spec);
        connectUpTo(3);
        logger.faults().silentFromCommand = command;
        manager->connectAllStage4_RecordingInfo();
        manager->connectAllStage8_RecordingInfo();
        AttachedDevice& device = deviceAt(0);
        EXPECT_TRUE(device.connectionFailed);
        EXPECT_FALSE(device.getRecordingInfoRead());
        // Exactly one line, with the same text whichever command went unanswered: stage 4 adds
        // none of its own.
        EXPECT_EQ(countLines("Device " + device.getSerialNumber() + " timed out on reading last sector"), 1);
    }
}

}  // namespace
}  // namespace kiv
