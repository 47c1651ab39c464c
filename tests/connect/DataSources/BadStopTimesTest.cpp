// A recording stopped without its stop information is timed by its LED flashes, one every 64
// samples at the rate the logger recorded at. An MK4Plus that interleaves its magnetometer
// records at 20 Hz whatever its rate byte says: its stop lies as far after its start as its
// samples at 20 Hz take.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/DeviceDownloadState.h"
#include "core/parse/DatxHeader.h"
#include "emulation/emulator/LoggerEmulator.h"
#include "emulation/emulator/RecordingParameters.h"
#include "emulation/emulator/RecordingSpec.h"
#include "tests/connect/DataSources/DeviceRoadFixture.h"

namespace kiv {
namespace {

using emulator::LoggerFamily;

class BadStopTimes : public testing_support::DeviceRoadFixture {};

TEST_F(BadStopTimes, AnInterleavingMk4PlusStopsAsLongAfterItsStartAsItRecorded)
{
    // A sample is 1/20 s; the samples after the last whole block of 64 are not counted.
    constexpr std::int64_t kSlackSeconds = 64 / 20 + 2;
    struct Case {
        const char* name;
        std::uint8_t rateByte;
    };
    const Case cases[] = {{"rate byte 40 Hz", 40}, {"rate byte 10 Hz", 10}, {"rate byte 20 Hz", 20}};
    std::uint16_t serial = 960;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        emulator::LoggerEmulator& logger = machine.addLogger(LoggerFamily::MK4Plus, ++serial);
        logger.setFirmwareVersion(960);
        emulator::RecordingParameters parameters = logger.recordingParameters();
        parameters.bits = 10;
        parameters.rateHz = c.rateByte;
        logger.setRecordingParameters(parameters);
        emulator::RecordingSpec spec;
        spec.seed = 7;
        spec.script.still(600, emulator::Posture::LyingBack);
        spec.badStop = true;
        const emulator::RecordingMemory& memory = logger.loadRecording(spec);
        bus.plug(portOf(logger, 0x10));
        connect();
        download();
        const std::vector<AttachedDevice*> all = devices();
        ASSERT_EQ(all.size(), 1u);
        ASSERT_EQ(all.front()->getDownloadState(), DL_STATE_SUCCESSFUL);
        const DatxHeader header = headerOfFile(*all.front());
        const std::int64_t lasted = header.startDateTime.secondsUntil(header.stopDateTime);
        EXPECT_LE(std::llabs(lasted - static_cast<std::int64_t>(memory.durationSeconds())), kSlackSeconds)
            << "its header says it lasted " << lasted << " s, it recorded " << memory.durationSeconds() << " s";
    }
}

}  // namespace
}  // namespace kiv
