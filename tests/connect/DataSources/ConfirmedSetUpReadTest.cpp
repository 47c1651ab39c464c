// The set-up reads the logger's parameter block to decide whether to write it, and reads it back
// once written. The link has no checksum: one garbled reply of that read must never make the road
// say the logger is set up while it keeps recording with another block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/Log.h"
#include "connect/DataSources/ProgrammingState.h"
#include "connect/DataSources/RecordingSetupLog.h"
#include "emulation/emulator/LoggerFaults.h"
#include "emulation/emulator/RecordingParameters.h"
#include "tests/connect/DataSources/DeviceRoadFixture.h"

namespace kiv {
namespace {

using emulator::LoggerFaults;
using emulator::LoggerFamily;
using testing_support::readLines;
using testing_support::splitFields;
using testing_support::todaysLog;

// The parameter read's reply byte that carries the sample width (bit 7: ten bits).
constexpr std::size_t kWidthByte = 12;
constexpr std::uint8_t kReadParameters = 'g';

class ConfirmedSetUpRead : public testing_support::DeviceRoadFixture {};

// An MK4 that records at 8 bits where the road sets up 10: its block has to be written. Noise on
// the set-up's own reads may make the block read as another; whatever it does, a logger the road
// calls set up records with the block the road set, and the set-up log row says what it holds.
TEST_F(ConfirmedSetUpRead, AGarbledParameterReplyNeverPassesForTheBlockTheRoadSets)
{
    struct Case {
        const char* what;
        // Which of the set-up's parameter reads are garbled (0: the first), each with byte 12's
        // bit 7 turned over.
        std::vector<int> garbled;
        bool writesIgnored = false;
    };
    const Case cases[] = {
        {"the first read shows the wanted block", {0}},
        {"the first read shows another block", {}},
        {"the read-back of a block the logger did not take shows the wanted one", {1}, true},
        {"a block the logger did not take, read back clean", {}, true},
        {"the first read and its confirmation garbled alike, apart", {0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startOver();
        emulator::LoggerEmulator& logger = machine.addLogger(LoggerFamily::MK4, 601);
        logger.setFirmwareVersion(626);
        emulator::RecordingParameters eightBit;
        eightBit.bits = 8;
        eightBit.rateHz = 20;
        eightBit.compression = 4;
        eightBit.rangeCode = 1;
        logger.setRecordingParameters(eightBit);
        emulator::RecordingSpec spec;
        spec.seed = 5;
        spec.script.move(30, emulator::Posture::Standing);
        logger.loadRecording(spec);
        bus.plug(portOf(logger, 0x21));
        connect();
        ASSERT_EQ(devices().size(), 1u);
        download();

        if (!c.garbled.empty()) {
            LoggerFaults::GarbleReply garble{kReadParameters, kWidthByte, 0x80};
            garble.flip = true;
            for (int reply = 0; reply <= c.garbled.back(); ++reply) {
                const bool hit = std::find(c.garbled.begin(), c.garbled.end(), reply) != c.garbled.end();
                garble.sequence.push_back(hit ? std::optional<std::uint8_t>(0x80) : std::nullopt);
            }

            logger.faults().garbleReply = garble;
        }
        logger.faults().parameterWritesIgnored = c.writesIgnored;
        log::ScopedObserver observer;
        program("SETUP");

        AttachedDevice& device = *devices().front();
        const bool setUp = device.getProgrammingState() == PROG_STATE_SUCCESS;
        EXPECT_EQ(setUp, !c.writesIgnored);
        if (setUp) {
            EXPECT_EQ(logger.recordingParameters().bits, 10) << "called set up, it records at 8 bits";
        }
        const std::vector<std::string> lines = readLines(todaysLog(out.path(), RecordingSetupLog::kFilePrefix));
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(splitFields(lines[2]).at(2) == "SUCCESS", setUp);
        if (setUp) {
            EXPECT_EQ(splitFields(lines[2]).at(11), std::to_string(logger.recordingParameters().bits))
                << "the set-up log row's bit resolution";
        }
    }
}

// The last byte of a set-up (the commit behind the start block) lost or garbled on its way to
// the logger: the logger keeps its old set-up, and the road never says otherwise.
TEST_F(ConfirmedSetUpRead, ASetUpThatDidNotTakeIsNoSetUp)
{
    // Two loggers alike, the first programmed once clean to learn how many bytes a set-up writes.
    const auto plugMK4 = [this] {
        startOver();
        emulator::LoggerEmulator& logger = machine.addLogger(LoggerFamily::MK4, 611);
        emulator::RecordingSpec spec;
        spec.seed = 6;
        spec.script.move(30, emulator::Posture::Standing);
        logger.loadRecording(spec);
        bus.plug(portOf(logger, 0x21));
        connect();
        download();
        return &logger;
    };
    emulator::LoggerEmulator* logger = plugMK4();
    const std::uint32_t before = logger->hostBytesHeard();
    program("CLEAN");
    ASSERT_EQ(devices().front()->getProgrammingState(), PROG_STATE_SUCCESS);
    // The bytes up to the commit: the set-up ends with a parameter read of two asks that
    // confirms it.
    const std::uint32_t setUpBytes = logger->hostBytesHeard() - before - 2;

    for (const std::uint8_t flip : {std::uint8_t{0}, std::uint8_t{0x20}}) {
        SCOPED_TRACE(flip == 0 ? "the commit lost" : "the commit garbled");
        logger = plugMK4();
        const emulator::LoggerState stateBefore = logger->state();
        const std::uint32_t commit = logger->hostBytesHeard() + setUpBytes;
        logger->faults().hostBytes.push_back({commit, flip});
        log::ScopedObserver observer;
        program("LOST");
        ASSERT_GE(logger->hostBytesHeard(), commit) << "the fault did not come into play";
        EXPECT_EQ(logger->state().setupNumber, stateBefore.setupNumber) << "the fault did not keep the old set-up";
        AttachedDevice& device = *devices().front();
        EXPECT_NE(device.getProgrammingState(), PROG_STATE_SUCCESS) << "called set up, it keeps its old set-up";
        const std::vector<std::string> lines = readLines(todaysLog(out.path(), RecordingSetupLog::kFilePrefix));
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(splitFields(lines.back()).at(2), "SUCCESS");
    }
}

// A byte of the time the connection writes to a logger's clock garbled on its way: the clock then
// dates the next recording wrong. The set-up finds the clock not as it was set, sets it again, and
// sets the logger up only with its clock right.
TEST_F(ConfirmedSetUpRead, AClockGarbledOnItsWayIsSetAgainBeforeTheSetUp)
{
    const auto plugMK4 = [this](std::optional<std::uint32_t> garbleAt) {
        startOver();
        emulator::LoggerEmulator& logger = machine.addLogger(LoggerFamily::MK4, 621);
        emulator::RecordingSpec spec;
        spec.seed = 8;
        spec.script.move(30, emulator::Posture::Standing);
        logger.loadRecording(spec);
        bus.plug(portOf(logger, 0x21));
        if (garbleAt)
            logger.faults().hostBytes.push_back({*garbleAt, 0x10});
        connect();
        return &logger;
    };
    // The time is the last thing the connection writes to a clean logger.
    const std::uint32_t timeEnds = plugMK4(std::nullopt)->hostBytesHeard();
    for (const std::uint32_t timeByte : {0u, 2u}) {
        SCOPED_TRACE(::testing::Message() << "time byte " << timeByte << " garbled");
        emulator::LoggerEmulator& logger = *plugMK4(timeEnds - 3 + timeByte);
        AttachedDevice& device = *devices().front();
        ASSERT_TRUE(device.clockSetTo.has_value());
        ASSERT_NE(logger.state().clockSetValue, *device.clockSetTo) << "the fault did not come into play";
        download();
        program("CLOCK");
        ASSERT_EQ(device.getProgrammingState(), PROG_STATE_SUCCESS);
        EXPECT_EQ(logger.state().clockSetValue, *device.clockSetTo) << "set up with its clock off";
    }
}

}  // namespace
}  // namespace kiv
