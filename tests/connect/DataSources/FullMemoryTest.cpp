// A logger whose memory filled stops there: its stop sector is its memory's last, and it has
// nothing to send past it. How large a memory is, no logger tells. The recording is whole once its
// sectors up to the stop sector have come; whatever the logger sends past the stop, or does not,
// neither fails nor holds up its download.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/DeviceDownloadState.h"
#include "connect/DataSources/ProgrammingState.h"
#include "emulation/emulator/LoggerEmulator.h"
#include "emulation/emulator/LoggerVariant.h"
#include "emulation/emulator/RecordingSpec.h"
#include "tests/connect/DataSources/DeviceRoadFixture.h"

namespace kiv {
namespace {

using emulator::LoggerEmulator;
using emulator::LoggerFamily;
using emulator::LoggerVariant;
using emulator::Posture;
using emulator::RecordingSpec;

class FullMemory : public testing_support::DeviceRoadFixture {};

// Each logger beside its twin, whose memory goes on: the same recording, stopped because the
// memory was full. The one whose memory ends at its stop sector is downloaded, with the twin's
// bytes, at the twin's pace, and set up.
TEST_F(FullMemory, IsDownloadedWholeWhenTheMemoryEndsAtTheStopSector)
{
    struct Case {
        const char* name;
        LoggerFamily family;
        double seconds;  // of walking: tens of sectors
        LoggerVariant::PastTheEnd pastTheEnd = LoggerVariant::PastTheEnd::NothingSent;
        bool inDock = false;
    };
    const Case cases[] = {
        {"MK4", LoggerFamily::MK4, 120},
        {"Micro", LoggerFamily::Micro, 90},
        {"MK4Plus", LoggerFamily::MK4Plus, 150},
        {"MK4, in a dock", LoggerFamily::MK4, 60, LoggerVariant::PastTheEnd::NothingSent, true},
        {"MK4Plus, its address wrapping past the end", LoggerFamily::MK4Plus, 150, LoggerVariant::PastTheEnd::Wraps},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        RecordingSpec spec;
        spec.seed = 38;
        spec.script.move(c.seconds, Posture::Standing);
        spec.stopReason = 0;
        plugTwinsHolding(spec, c.family, 381, {}, c.inDock);
        LoggerEmulator& full = *loggers[0];
        const std::uint32_t stop = full.memory()->stopSector();
        ASSERT_GT(stop, 10u);
        full.variant().memorySectors = stop + 1;
        full.variant().pastTheEnd = c.pastTheEnd;

        connect();
        ASSERT_EQ(devices().size(), 2u);
        const auto begun = clock.now();
        download();
        const auto downloaded = clock.now() - begun;
        expectFilesHoldTheRecordings();
        EXPECT_TRUE(bytesAfterHeaderOf(*devices()[0]) == bytesAfterHeaderOf(*devices()[1]));
        // Nobody waited out the data time-out for a sector that never comes.
        EXPECT_LT(downloaded, std::chrono::seconds(10));
        program("F");
        for (AttachedDevice* device : devices()) {
            SCOPED_TRACE(device->getSerialNumber());
            EXPECT_EQ(device->getDownloadState(), DL_STATE_SUCCESSFUL);
            EXPECT_EQ(device->getProgrammingState(), PROG_STATE_SUCCESS);
        }
    }
}

}  // namespace
}  // namespace kiv
