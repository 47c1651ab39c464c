// A recording stopped without its stop information is timed by its LED flashes, one every 64
// samples at the rate its parameter block names. Whatever the family, and whatever a logger whose
// samples come at a rate of their own counts its flashes by, the file of such a recording must
// last as long as the logger recorded and count the samples it holds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/DeviceDownloadState.h"
#include "core/parse/DatxHeader.h"
#include "emulation/emulator/LoggerEmulator.h"
#include "emulation/emulator/LoggerVariant.h"
#include "emulation/emulator/RecordingMemory.h"
#include "emulation/emulator/RecordingParameters.h"
#include "emulation/emulator/RecordingSpec.h"
#include "tests/connect/DataSources/DeviceRoadFixture.h"

namespace kiv {
namespace {

using emulator::LoggerFamily;
using FlashBasis = emulator::LoggerVariant::FlashBasis;

class BadStopTimes : public testing_support::DeviceRoadFixture {};

// Two hours lying still, bad-stopped, on a logger of each family set up as this program sets it
// up (an MK4Plus that interleaves its magnetometer asked for 40 Hz), and on one asked for less; the
// MK4Plus counting its flashes at its rate byte, or by the samples it takes at 20 Hz.
TEST_F(BadStopTimes, TheFileLastsAsLongAsTheLoggerRecordedAndCountsItsSamples)
{
    constexpr double kRecordedSeconds = 2 * 3600;
    struct Case {
        const char* name;
        LoggerFamily family;
        std::uint8_t rateByte;
        FlashBasis basis = FlashBasis::RateByte;
    };
    const Case cases[] = {
        {"Micro at 20 Hz", LoggerFamily::Micro, 20},
        {"MK4 at 20 Hz", LoggerFamily::MK4, 20},
        {"MK4Plus, magnetometer interleaved, 40 Hz asked", LoggerFamily::MK4Plus, 40},
        {"MK4Plus, magnetometer interleaved, 10 Hz asked", LoggerFamily::MK4Plus, 10},
        {"MK4Plus, magnetometer interleaved, 40 Hz asked, flashes counted by its samples", LoggerFamily::MK4Plus, 40,
         FlashBasis::Samples},
        {"MK4Plus, magnetometer interleaved, 10 Hz asked, flashes counted by its samples", LoggerFamily::MK4Plus, 10,
         FlashBasis::Samples},
    };
    std::uint16_t serial = 700;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        emulator::LoggerEmulator& logger = machine.addLogger(c.family, ++serial);
        logger.variant().flashBasis = c.basis;
        emulator::RecordingParameters parameters = logger.recordingParameters();
        parameters.rateHz = c.rateByte;
        logger.setRecordingParameters(parameters);
        emulator::RecordingSpec spec;
        spec.seed = serial;
        spec.script.still(kRecordedSeconds, emulator::Posture::LyingBack);
        spec.badStop = true;
        const emulator::RecordingMemory& memory = logger.loadRecording(spec);
        bus.plug(portOf(logger, 0x10));
        connect();
        download();
        const std::vector<AttachedDevice*> all = devices();
        ASSERT_EQ(all.size(), 1u);
        ASSERT_EQ(all.front()->getDownloadState(), DL_STATE_SUCCESSFUL);
        const DatxHeader header = headerOfFile(*all.front());
        EXPECT_EQ(header.stopReason, 255);
        // The samples after the last whole flash are not counted, and the stop falls on a whole
        // second.
        const double flashHz = c.basis == FlashBasis::Samples ? DatxHeader::kMagnetometerSampleRate : c.rateByte;
        const double slackSeconds = std::ceil(64.0 / flashHz) + 1;
        EXPECT_LE(std::abs(header.getDurationSeconds() - kRecordedSeconds), slackSeconds)
            << "its file says it lasted " << header.getDurationSeconds() << " s";
        const double recordedSamples = memory.signal().sampleCount();
        EXPECT_LE(std::abs(header.sampleCount - recordedSamples), slackSeconds * header.sampleRate)
            << "its file counts " << header.sampleCount << " samples at " << header.sampleRate << " Hz; it holds "
            << recordedSamples;
    }
}

}  // namespace
}  // namespace kiv
