// The set-up reads the logger's parameter block to decide whether to write it, and reads it back
// once written. The link has no checksum: one garbled reply of that read must never make the road
// say the logger is set up while it keeps recording with another block.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/Log.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadLastSector.h"
#include "connect/DataSources/Connection/CommandResponses/CR_SetDeviceTime.h"
#include "connect/DataSources/ProgrammingState.h"
#include "connect/DataSources/RecordingSetupLog.h"
#include "emulation/emulator/LoggerFaults.h"
#include "emulation/emulator/LoggerVariant.h"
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

class ConfirmedSetUpRead : public testing_support::DeviceRoadFixture {
protected:
    // A logger that holds no recording, plugged in and connected on a fresh road. It holds the
    // very start the road sends its family, or (`holdsTheStart` false) one of another length.
    emulator::LoggerEmulator* plugEmpty(LoggerFamily family, std::uint32_t serial, int firmware, bool holdsTheStart)
    {
        startOver();
        emulator::LoggerEmulator& logger = machine.addLogger(family, serial);
        logger.setFirmwareVersion(firmware);
        const ProgrammingManager& programming = usbManager->getProgrammingManager();
        logger.state().startBlock = programming.buildStartBlock(
            family == LoggerFamily::MK4Plus ? programming.mk4PlusParameters : programming.mk4Parameters);
        if (!holdsTheStart)
            logger.state().startBlock[4] ^= 0x01;  // another length
        bus.plug(portOf(logger, 0x21));
        connect();
        return &logger;
    }

    // Sets `logger` up clean and gives the bytes the set-up wrote up to its commit: it ends with a
    // last-sector read of two asks that shows the start the logger holds.
    std::uint32_t bytesUpToTheCommit(const emulator::LoggerEmulator& logger)
    {
        const std::uint32_t before = logger.hostBytesHeard();
        program("CLEAN");
        return logger.hostBytesHeard() - before - 2;
    }

    // A logger holding thirty seconds of movement, recorded with seed `seed`.
    static void giveARecording(emulator::LoggerEmulator& logger, std::uint64_t seed)
    {
        emulator::RecordingSpec spec;
        spec.seed = seed;
        spec.script.move(30, emulator::Posture::Standing);
        logger.loadRecording(spec);
    }

    // The start block the road sends a logger of `family`.
    ProgrammingManager::StartBlock startTheRoadSends(LoggerFamily family) const
    {
        const ProgrammingManager& programming = usbManager->getProgrammingManager();
        return programming.buildStartBlock(family == LoggerFamily::MK4Plus ? programming.mk4PlusParameters
                                                                            : programming.mk4Parameters);
    }

    // The road says the logger is set up, and its set-up log row says SUCCESS, just where it is.
    void expectSaidSetUpJustWhere(bool setUp)
    {
        EXPECT_EQ(devices().front()->getProgrammingState() == PROG_STATE_SUCCESS, setUp)
            << "called set up where it is not, or not where it is";
        const std::vector<std::string> lines = readLines(todaysLog(out.path(), RecordingSetupLog::kFilePrefix));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(splitFields(lines.back()).at(2) == "SUCCESS", setUp);
    }
};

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
// the logger: the logger keeps its old start, which it tells, and keeps its recording. The start
// is sent once more; a logger called set up holds what it was sent, and one that never got a
// commit is not called so. A logger whose recording was made with the very start it is sent
// tells the commit it missed by the recording it still holds.
TEST_F(ConfirmedSetUpRead, ASetUpIsSaidToBeMadeOnlyWhereTheLoggerHoldsIt)
{
    // Two loggers alike, the first programmed once clean to learn how many bytes a set-up writes.
    const auto plugMK4 = [this](bool holdsTheStart) {
        startOver();
        emulator::LoggerEmulator& logger = machine.addLogger(LoggerFamily::MK4, 611);
        emulator::RecordingSpec spec;
        spec.seed = 6;
        spec.script.move(30, emulator::Posture::Standing);
        logger.loadRecording(spec);
        if (holdsTheStart) {
            const ProgrammingManager& programming = usbManager->getProgrammingManager();
            logger.state().startBlock = programming.buildStartBlock(programming.mk4Parameters);
        }
        bus.plug(portOf(logger, 0x21));
        connect();
        download();
        return &logger;
    };
    emulator::LoggerEmulator* logger = plugMK4(false);
    const std::uint32_t setUpBytes = bytesUpToTheCommit(*logger);
    ASSERT_EQ(devices().front()->getProgrammingState(), PROG_STATE_SUCCESS);
    // Sent again, the start block comes behind those two asks: 'p', twelve bytes, the commit.
    constexpr std::uint32_t kStartAgainBytes = 2 + 1 + 12 + 1;

    struct Case {
        const char* what;
        std::uint8_t flip;  // 0: the byte lost
        bool againToo;      // the commit sent again goes the same way
        // Its recording was made with the start the road sends.
        bool holdsTheStart = false;
        // Every reply of the read-back that follows the commit garbled, no two alike.
        bool readBackGarbled = false;
    };
    const Case cases[] = {
        {"the commit lost", 0, false},
        {"the commit garbled", 0x20, false},
        {"the commit lost twice", 0, true},
        {"the commit lost, the start already held", 0, false, true},
        {"the commit garbled, the start already held", 0x80, false, true},
        {"the commit lost twice, the start already held", 0, true, true},
        {"the commit garbled, the start already held, no two replies of its read-back alike", 0x80, false, true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        logger = plugMK4(c.holdsTheStart);
        const emulator::LoggerState stateBefore = logger->state();
        const std::uint32_t commit = logger->hostBytesHeard() + setUpBytes;
        logger->faults().hostBytes.push_back({commit, c.flip});
        if (c.againToo)
            logger->faults().hostBytes.push_back({commit + kStartAgainBytes, c.flip});
        if (c.readBackGarbled) {
            // A byte that tells neither the recording offset nor the start, turned over another
            // way in each of the six asks of a read-back.
            LoggerFaults::GarbleReply garble{CR_ReadLastSector::kCommand, 35, 0};
            garble.flip = true;
            garble.sequence = {0x40, 0xB4, 0x06, 0x40, 0xB4, 0x06};
            logger->faults().garbleReply = garble;
        }
        log::ScopedObserver observer;
        program("LOST");
        ASSERT_GE(logger->hostBytesHeard(), commit) << "the fault did not come into play";
        const bool setUp = logger->state().setupNumber != stateBefore.setupNumber;
        EXPECT_EQ(setUp, !c.againToo);
        const ProgrammingManager& programming = usbManager->getProgrammingManager();
        const ProgrammingManager::StartBlock sent = programming.buildStartBlock(programming.mk4Parameters);
        EXPECT_EQ(std::equal(sent.begin(), sent.begin() + 8, logger->state().startBlock.begin()),
                  setUp || c.holdsTheStart);
        EXPECT_EQ(logger->memory() == nullptr, setUp) << "its recording gone without a set-up, or kept with one";
        expectSaidSetUpJustWhere(setUp);
    }
}

// A logger that holds no recording and already the very start it is sent (set up so before and
// plugged in again before it recorded) shows the same start whether its commit came or not. One
// that counts its set-ups as they are committed tells the commit by its set-up number; so it does
// for any start that cannot be read back. A commit lost twice is made as the start is sent a
// third time.
TEST_F(ConfirmedSetUpRead, ACommitToALoggerThatAlreadyHoldsTheStartIsToldByWhatItCounts)
{
    const auto plugEmptyMK4Plus = [this](bool holdsTheStart) {
        return plugEmpty(LoggerFamily::MK4Plus, 651, 960, holdsTheStart);
    };
    // A logger that holds another start learns how many bytes a set-up writes up to its commit,
    // behind which come the two asks of the start read back.
    emulator::LoggerEmulator* logger = plugEmptyMK4Plus(false);
    ASSERT_EQ(logger->memory(), nullptr);
    const std::uint32_t setUpBytes = bytesUpToTheCommit(*logger);
    ASSERT_EQ(devices().front()->getProgrammingState(), PROG_STATE_SUCCESS);
    // Sent again, the start block comes behind the two asks of each of the reads that tell the
    // start and the history.
    constexpr std::uint32_t kStartAgainBytes = 4 + 1 + 12 + 1;

    struct Case {
        const char* what;
        std::uint8_t flip;  // 0: the byte lost
        bool againToo;      // the commit sent again goes the same way
        // Every reply of the start read back garbled in its recording offset, no two alike.
        bool readBackGarbled = false;
        bool holdsTheStart = true;
    };
    const Case cases[] = {
        {"the commit lost", 0, false},
        {"the commit garbled", 0x80, false},
        {"the commit lost twice, made on the third send", 0, true},
        {"the commit garbled, no two replies of the start read back alike", 0x80, false, true},
        {"another start held, the commit garbled, no two replies of the start read back alike", 0x80, false, true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        logger = plugEmptyMK4Plus(c.holdsTheStart);
        const std::uint16_t setUpsBefore = logger->state().setupNumber;
        const std::uint32_t commit = logger->hostBytesHeard() + setUpBytes;
        logger->faults().hostBytes.push_back({commit, c.flip});
        if (c.againToo)
            logger->faults().hostBytes.push_back({commit + kStartAgainBytes, c.flip});
        if (c.readBackGarbled) {
            LoggerFaults::GarbleReply garble{CR_ReadLastSector::kCommand, 23, 0};
            garble.flip = true;
            garble.sequence = {0x40, 0xB4, 0x06, 0x40, 0xB4, 0x06};
            logger->faults().garbleReply = garble;
        }
        log::ScopedObserver observer;
        program("LOST");
        ASSERT_GE(logger->hostBytesHeard(), commit) << "the fault did not come into play";
        const bool setUp = logger->state().setupNumber != setUpsBefore;
        EXPECT_TRUE(setUp);
        expectSaidSetUpJustWhere(setUp);
    }
}

// A logger that holds no recording, keeps no set-up history the program reads and already holds
// the very start it is sent shows that start whether its commit came or not. One that counts its
// set-ups at the commit tells the commit by the set-up number of its parameter block: a commit
// that did not come is sent again.
TEST_F(ConfirmedSetUpRead, ACommitToALoggerWithNoHistoryIsToldByItsSetUpNumber)
{
    const auto plugEmptyMK4 = [this](bool holdsTheStart) { return plugEmpty(LoggerFamily::MK4, 671, 620, holdsTheStart); };
    // A logger that holds another start learns how many bytes a set-up writes up to its commit,
    // behind which come the two asks of the start read back.
    emulator::LoggerEmulator* logger = plugEmptyMK4(false);
    ASSERT_EQ(logger->memory(), nullptr);
    const std::uint32_t setUpBytes = bytesUpToTheCommit(*logger);
    ASSERT_EQ(devices().front()->getProgrammingState(), PROG_STATE_SUCCESS);

    struct Case {
        const char* what;
        std::uint8_t flip;  // 0: the byte lost
    };
    const Case cases[] = {
        {"the commit lost", 0},
        {"the commit garbled into another command", 0x74},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        logger = plugEmptyMK4(true);
        ASSERT_EQ(logger->memory(), nullptr);
        const std::uint16_t setUpsBefore = logger->state().setupNumber;
        const std::uint32_t commit = logger->hostBytesHeard() + setUpBytes;
        logger->faults().hostBytes.push_back({commit, c.flip});
        log::ScopedObserver observer;
        program("LOST");
        ASSERT_GE(logger->hostBytesHeard(), commit) << "the fault did not come into play";
        const bool setUp = logger->state().setupNumber != setUpsBefore;
        EXPECT_TRUE(setUp) << "the lost commit was not sent again";
        expectSaidSetUpJustWhere(setUp);
    }
}

// That a logger forgets its recording as a set-up is committed, or adds an entry to its set-up
// history, is how loggers are known to go, not what every logger does. One that already holds
// the very start it is sent and tells neither is set up all the same: the start is sent again,
// then the echoes stand. It is never refused, road after road.
TEST_F(ConfirmedSetUpRead, ALoggerThatTellsNothingMoreOfItsCommitIsSetUpAllTheSame)
{
    struct Case {
        const char* what;
        LoggerFamily family;
        bool recording;         // it holds a recording made with the start the road sends
        bool addsHistoryEntry;  // a commit adds an entry to its set-up history
        bool clearsLastSector;  // a commit erases the recording offsets it tells
    };
    const Case cases[] = {
        {"no recording, no history entry added", LoggerFamily::MK4Plus, false, false, true},
        {"a recording told on after the commit", LoggerFamily::MK4, true, true, false},
        {"a recording told on after the commit, no history entry added", LoggerFamily::MK4Plus, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startOver();
        emulator::LoggerEmulator& logger = machine.addLogger(c.family, 661);
        if (c.family == LoggerFamily::MK4Plus)
            logger.setFirmwareVersion(960);
        logger.variant().setUpAddsHistoryEntry = c.addsHistoryEntry;
        logger.variant().setUpClearsLastSector = c.clearsLastSector;
        if (c.recording)
            giveARecording(logger, 7);
        logger.state().startBlock = startTheRoadSends(c.family);
        for (int road = 1; road <= 2; ++road) {
            SCOPED_TRACE("road " + std::to_string(road));
            if (road > 1) {
                // Plugged in again to a program started anew.
                newUsbManager();
                while (bus.portCount() > 0)
                    bus.unplug(*bus.portAt(0));
            }
            bus.plug(portOf(logger, 0x21));
            connect();
            ASSERT_EQ(devices().size(), 1u);
            if (c.recording && road == 1)
                download();
            const std::uint16_t setUpsBefore = logger.state().setupNumber;
            program("TOLD");
            EXPECT_NE(logger.state().setupNumber, setUpsBefore) << "not set up";
            EXPECT_EQ(devices().front()->getProgrammingState(), PROG_STATE_SUCCESS) << "a set-up refused";
            const std::vector<std::string> lines =
                readLines(todaysLog(out.path(), RecordingSetupLog::kFilePrefix));
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(splitFields(lines.back()).at(2), "SUCCESS");
        }
    }
}

// What tells a commit is only what the commit alone changes. A logger may add its set-up history
// entry as its block or its start block is written, and may show a start in its last-sector record
// as soon as it is written: neither tells whether the commit came. Each of these loggers counts its
// set-ups as they are committed; its commit byte is lost once. The road says it is set up only
// where a commit came.
TEST_F(ConfirmedSetUpRead, ACommitIsToldOnlyByWhatTheCommitAloneChanges)
{
    using HistoryAt = emulator::LoggerVariant::HistoryEntryAt;
    struct Case {
        const char* what;
        LoggerFamily family;
        int firmware;
        bool recording;     // it holds a recording, downloaded before the set-up
        bool holdsTheStart;  // it holds the very start the road sends
        HistoryAt historyAt = HistoryAt::Commit;
        bool startShownOnceWritten = false;
    };
    const Case cases[] = {
        {"MK4Plus, its history entry added as the block is written", LoggerFamily::MK4Plus, 960, true, true,
         HistoryAt::BlockWrite},
        {"MK4Plus, its history entry added as the start block is written", LoggerFamily::MK4Plus, 960, true, true,
         HistoryAt::StartBlockWrite},
        {"MK4Plus, empty, its history entry added as the start block is written", LoggerFamily::MK4Plus, 960, false,
         true, HistoryAt::StartBlockWrite},
        {"MK4, empty, the start shown once written", LoggerFamily::MK4, 620, false, false, HistoryAt::Commit, true},
        {"MK4Plus, empty, the start shown once written", LoggerFamily::MK4Plus, 960, false, false, HistoryAt::Commit,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startOver();
        emulator::LoggerEmulator& logger = machine.addLogger(c.family, 681);
        logger.setFirmwareVersion(c.firmware);
        logger.variant().historyEntryAt = c.historyAt;
        logger.variant().startShownOnceWritten = c.startShownOnceWritten;
        // Its block is not the one the road sets: the set-up writes it.
        logger.setRecordingParameters({8, 20, 4, 2});
        if (c.recording)
            giveARecording(logger, 8);
        logger.state().startBlock = startTheRoadSends(c.family);
        if (!c.holdsTheStart)
            logger.state().startBlock[4] ^= 0x01;  // another length
        bus.plug(portOf(logger, 0x21));
        connect();
        if (c.recording)
            download();
        logger.faults().commitsLost = 1;
        log::ScopedObserver observer;
        program("LOST");
        ASSERT_EQ(logger.faults().commitsLost, 0) << "the fault did not come into play";
        expectSaidSetUpJustWhere(!logger.commitsHeardAt().empty());
    }
}

// A logger that keeps no set-up history, never counts its set-ups, goes on telling its recording's
// offsets after a commit and already holds the very start it is sent leaves no trace of a commit.
// It is set up as its echoes say, whether its commits came or not, and the road says the set-up
// could not be confirmed. A logger with a trace of its commit is confirmed.
TEST_F(ConfirmedSetUpRead, ASetUpNothingCanConfirmIsSaidToBeUnconfirmed)
{
    using Count = emulator::LoggerVariant::SetUpCount;
    struct Case {
        const char* what;
        Count count;
        int commitsLost;
        bool unconfirmed;
    };
    const Case cases[] = {
        {"no trace, its commits taken", Count::Never, 0, true},
        {"no trace, its commit lost on every send", Count::Never, 3, true},
        {"counted at the commit, its commit lost once", Count::AtCommit, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startOver();
        emulator::LoggerEmulator& logger = machine.addLogger(LoggerFamily::MK4Plus, 691);
        logger.setFirmwareVersion(960);
        logger.variant().setUpCount = c.count;
        logger.variant().setUpAddsHistoryEntry = false;
        logger.variant().setUpClearsLastSector = false;
        giveARecording(logger, 10);
        logger.state().startBlock = startTheRoadSends(LoggerFamily::MK4Plus);
        bus.plug(portOf(logger, 0x21));
        connect();
        download();
        logger.faults().commitsLost = c.commitsLost;
        log::ScopedObserver observer;
        program("TRACE");
        AttachedDevice& device = *devices().front();
        EXPECT_EQ(device.getProgrammingState(), PROG_STATE_SUCCESS);
        EXPECT_EQ(device.setUpUnconfirmed, c.unconfirmed);
        EXPECT_EQ(observer.contains(log::Level::WARNING, "the set-up could not be confirmed"), c.unconfirmed);
        EXPECT_EQ(logger.commitsHeardAt().empty(), c.commitsLost == 3);
    }
}

// Loggers differ in when they count a set-up in their block's set-up number: when it is
// committed, when the block is written, or never (the block keeps the number the host wrote).
// Whichever way, a set-up whose every step the logger echoed is made, and is said to be.
TEST_F(ConfirmedSetUpRead, ASetUpCountsWhenTheLoggerCountsItAndWhenItNeverDoes)
{
    using Count = emulator::LoggerVariant::SetUpCount;
    struct Case {
        const char* what;
        Count count;
        // The logger already holds the block the road sets: nothing is written but the start.
        bool blockAsWanted = false;
    };
    const Case cases[] = {
        {"counted at the commit", Count::AtCommit},
        {"counted at the block write", Count::AtBlockWrite},
        {"counted at the block write, the block already as wanted", Count::AtBlockWrite, true},
        {"never counted", Count::Never},
        {"never counted, the block already as wanted", Count::Never, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startOver();
        emulator::LoggerEmulator& logger = machine.addLogger(LoggerFamily::MK4, 631);
        logger.variant().setUpCount = c.count;
        if (c.blockAsWanted)
            logger.setRecordingParameters({10, 20, 4, 1});
        else
            logger.setRecordingParameters({10, 20, 4, 2});
        emulator::RecordingSpec spec;
        spec.seed = 9;
        spec.script.move(30, emulator::Posture::Standing);
        logger.loadRecording(spec);
        bus.plug(portOf(logger, 0x21));
        connect();
        download();
        const std::uint16_t setUpsBefore = logger.state().setupNumber;
        program("COUNT");

        AttachedDevice& device = *devices().front();
        EXPECT_EQ(device.getProgrammingState(), PROG_STATE_SUCCESS);
        EXPECT_TRUE(logger.memory() == nullptr) << "the set-up did not take";
        EXPECT_EQ(logger.recordingParameters(), emulator::RecordingParameters({10, 20, 4, 1}));
        const ProgrammingManager& programming = usbManager->getProgrammingManager();
        const ProgrammingManager::StartBlock sent = programming.buildStartBlock(programming.mk4Parameters);
        EXPECT_TRUE(std::equal(sent.begin(), sent.begin() + 8, logger.state().startBlock.begin()));
        const bool counts = c.count == Count::AtCommit || (c.count == Count::AtBlockWrite && !c.blockAsWanted);
        EXPECT_EQ(logger.state().setupNumber, setUpsBefore + (counts ? 1 : 0));
        const std::vector<std::string> lines = readLines(todaysLog(out.path(), RecordingSetupLog::kFilePrefix));
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(splitFields(lines[2]).at(2), "SUCCESS");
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

// A logger that waits for a programmed start has nothing on it that its clock dates, and the
// connection leaves its clock alone. Set up again, it starts a recording that the clock will
// date: a clock hours off is set before the logger is set up.
TEST_F(ConfirmedSetUpRead, ALoggerWhoseClockTheConnectionLeftAloneIsSetBeforeItsSetUp)
{
    constexpr std::uint32_t kHoursOff = 67000;  // 18.6 h
    struct Case {
        const char* what;
        LoggerFamily family;
        // How long the logger takes to answer each clock command: slow, well within the
        // command's time limit.
        std::chrono::milliseconds clockReplies{0};
    };
    const Case cases[] = {
        {"MK4", LoggerFamily::MK4},
        {"Micro", LoggerFamily::Micro},
        {"MK4Plus", LoggerFamily::MK4Plus},
        {"MK4Plus slow to answer", LoggerFamily::MK4Plus, std::chrono::milliseconds(700)},
        {"Micro slow to answer", LoggerFamily::Micro, std::chrono::milliseconds(2500)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startOver();
        emulator::LoggerEmulator& logger = machine.addLogger(c.family, 641);
        logger.setFreshClock(CR_SetDeviceTime::clockValueNow() - kHoursOff);
        if (c.clockReplies.count() > 0) {
            logger.variant().replyTimes['t'] = c.clockReplies;
            logger.variant().replyTimes['u'] = c.clockReplies;
        }
        // Set up, when its clock was last set, to start 30 hours later: still ahead.
        constexpr std::uint32_t kStartsAfter = 30 * 3600;
        logger.state().startBlock[0] = 2;
        for (std::size_t b = 0; b < 3; ++b)
            logger.state().startBlock[1 + b] = static_cast<std::uint8_t>(kStartsAfter >> (8 * b));
        bus.plug(portOf(logger, 0x21));
        connect();
        ASSERT_EQ(devices().size(), 1u);
        AttachedDevice& device = *devices().front();
        ASSERT_TRUE(device.recordingOffsetAll255) << "the logger does not wait for a start";
        ASSERT_EQ(logger.clockSets(), 0u) << "the connection set the clock";
        program("CLOCK");
        ASSERT_EQ(device.getProgrammingState(), PROG_STATE_SUCCESS);
        ASSERT_TRUE(device.clockSetTo.has_value()) << "set up with its clock never set";
        EXPECT_EQ(logger.state().clockSetValue, *device.clockSetTo);
        const auto off = static_cast<std::int64_t>(CR_SetDeviceTime::clockValueNow())
            - static_cast<std::int64_t>(logger.clockReading());
        EXPECT_LE(std::llabs(off), 60) << "set up with its clock " << off << " s off";
    }
}

}  // namespace
}  // namespace kiv
