// A set-up writes the logger's parameter block first and its start last. One that fails in
// between leaves the logger holding the recording it had, under a block that describes the next
// one. The next road must still read that recording as it was made: the same file as before,
// never one scaled or decoded with the new block, and never a logger refused for good.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/Log.h"
#include "connect/DataSources/DeviceDownloadState.h"
#include "connect/DataSources/KnownRecordings.h"
#include "connect/DataSources/ProgrammingState.h"
#include "core/parse/DatxHeader.h"
#include "emulation/emulator/RecordingParameters.h"
#include "tests/connect/DataSources/DeviceRoadFixture.h"
#include "tests/support/TempFolder.h"

namespace kiv {
namespace {

using emulator::LoggerFamily;

class FailedSetUp : public testing_support::DeviceRoadFixture {
protected:
    // A logger holding a recording made as `made`: moving, then lying still for `stillSeconds`.
    emulator::LoggerEmulator& recordedLogger(LoggerFamily family, std::uint16_t serial,
                                             const emulator::RecordingParameters& made, double movingSeconds,
                                             double stillSeconds = 20)
    {
        emulator::LoggerEmulator& logger = machine.addLogger(family, serial);
        logger.setRecordingParameters(made);
        emulator::RecordingSpec spec;
        spec.seed = 7;
        spec.script.move(movingSeconds, emulator::Posture::Standing);
        if (stillSeconds > 0)
            spec.script.still(stillSeconds, emulator::Posture::LyingBack);
        logger.loadRecording(spec);
        return logger;
    }

    // The next road on another computer: a download folder and a device-log folder of its own.
    void moveTo(const test::TempFolder& elsewhere)
    {
        usbManager->disconnectDevices();
        newUsbManager();
        usbManager->setDownloadFolder(elsewhere.str());
        usbManager->setDeviceLogFolder(elsewhere.str());
    }

    // Back on the computer whose note names the recording: it is downloaded and read as it was
    // made (`first`, its first file's header).
    AttachedDevice& downloadedBackHere(const DatxHeader& first)
    {
        usbManager->disconnectDevices();
        newUsbManager();
        connect();
        download();
        AttachedDevice& back = *devices().front();
        if (back.getDownloadState() != DL_STATE_SUCCESSFUL) {
            ADD_FAILURE() << "not downloaded back where its note was written";
            return back;
        }
        const DatxHeader again = headerOfFile(back);
        EXPECT_EQ(again.rangeCode, first.rangeCode);
        EXPECT_EQ(again.bitResolution, first.bitResolution);
        EXPECT_EQ(again.sampleRate, first.sampleRate);
        return back;
    }
};

TEST_F(FailedSetUp, LeavesTheRecordingToBeReadAsItWasMade)
{
    struct Case {
        const char* what;
        LoggerFamily family;
        emulator::RecordingParameters made;
        // How the set-up fails: the start block's echo comes back garbled, or the logger is
        // pulled out at this write of the set-up and plugged in again.
        int pulledOutAtWrite = 0;
        // The program is started anew before the next road.
        bool restarted = false;
        // How long the logger moved, before a still 20 s.
        double movingSeconds = 40;
    };
    const Case cases[] = {
        {"MK4 at 8 g, its start block's echo garbled", LoggerFamily::MK4, {10, 20, 4, 2}},
        {"MK4 at 8 g, pulled out at the set-up's 45th write", LoggerFamily::MK4, {10, 20, 4, 2}, 45},
        {"Micro at 8 g, pulled out at the set-up's 55th write", LoggerFamily::Micro, {8, 20, 7, 2}, 55},
        {"MK4Plus at 8 g, pulled out at the set-up's 65th write", LoggerFamily::MK4Plus, {10, 40, 4, 2}, 65},
        {"MK4 at 8 bits, its start block's echo garbled", LoggerFamily::MK4, {8, 20, 4, 1}},
        {"MK4 at 8 bits, pulled out at the set-up's 45th write, the program restarted", LoggerFamily::MK4,
         {8, 20, 4, 1}, 45, true},
        {"MK4 at 40 Hz, pulled out at the set-up's 45th write", LoggerFamily::MK4, {10, 40, 4, 1}, 45},
        {"Micro at 8 g, pulled out at the set-up's 45th write, the program restarted", LoggerFamily::Micro,
         {8, 20, 7, 2}, 45, true},
        // The block the set-up wrote asks for 8 bits: in its samples' groups the recording's
        // programmed length fills fewer sectors than the 10-bit recording takes.
        {"Micro at 10 bits for 8 minutes, pulled out at the set-up's 55th write", LoggerFamily::Micro,
         {10, 20, 7, 0}, 55, false, 480},
        {"Micro at 10 bits for 8 minutes, pulled out at the set-up's 55th write, the program restarted",
         LoggerFamily::Micro, {10, 20, 7, 0}, 55, true, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startOver();
        emulator::LoggerEmulator& logger = recordedLogger(c.family, 701, c.made, c.movingSeconds);
        const std::uint32_t location = 0x31;
        const ftdi::emu::PortId port = bus.plug(portOf(logger, location));
        connect();
        ASSERT_EQ(devices().size(), 1u);
        download();
        ASSERT_EQ(devices().front()->getDownloadState(), DL_STATE_SUCCESSFUL);
        const DatxHeader first = headerOfFile(*devices().front());
        const std::vector<std::uint8_t> firstBytes = bytesAfterHeaderOf(*devices().front());
        ASSERT_EQ(first.rangeCode, c.made.rangeCode);
        for (const std::string& name : devices().front()->getRecordingInfo().getDownloadedFilePaths())
            std::filesystem::remove(out.path() / (name + ".datx"));

        if (c.pulledOutAtWrite > 0) {
            bus.onCall(ftdi::emu::DriverCall::Write, c.pulledOutAtWrite, [port](ftdi::emu::EmulatedBus& b) {
                b.unplug(port);
            });
        } else {
            logger.faults().startBlockEchoGarbled = true;
        }
        program("NEXT");
        ASSERT_NE(devices().front()->getProgrammingState(), PROG_STATE_SUCCESS) << "the set-up did not fail";
        ASSERT_TRUE(logger.memory() != nullptr) << "the failed set-up took the recording";
        ASSERT_FALSE(logger.recordingParameters() == c.made) << "the failed set-up left the block as it was";
        logger.faults().startBlockEchoGarbled = false;
        if (c.pulledOutAtWrite > 0)
            bus.plug(portOf(logger, location));

        // The next road, as the window takes a logger plugged in again.
        usbManager->disconnectDevices();
        if (c.restarted)
            newUsbManager();
        connect();
        ASSERT_EQ(devices().size(), 1u);
        download();
        AttachedDevice& device = *devices().front();
        ASSERT_EQ(device.getDownloadState(), DL_STATE_SUCCESSFUL) << "the recording no longer comes through";
        const DatxHeader again = headerOfFile(device);
        EXPECT_EQ(again.rangeCode, first.rangeCode) << "filed with the range of the block the set-up wrote";
        EXPECT_EQ(again.sampleRate, first.sampleRate);
        EXPECT_EQ(again.bitResolution, first.bitResolution);
        EXPECT_EQ(again.compression, first.compression);
        EXPECT_EQ(again.fileCode, first.fileCode);
        EXPECT_EQ(again.startDateTime, first.startDateTime);
        EXPECT_EQ(again.stopDateTime, first.stopDateTime);
        EXPECT_TRUE(bytesAfterHeaderOf(device) == firstBytes) << "the second file's samples are not the first's";
        // What the logger measures now is read by the block it holds now: its live accelerations
        // are never judged by the description of the recording it made before.
        EXPECT_FALSE(device.getInvalidAccelValues()) << "the live accelerations judged by the recording's block";
        EXPECT_FALSE(device.accelAxesSameValue);
        program("THIRD");
        EXPECT_EQ(device.getProgrammingState(), PROG_STATE_SUCCESS);
        EXPECT_TRUE(logger.recordingParameters() != c.made) << "the set-up left the block of the old recording";
    }
}

// On another computer nothing names the recording a failed set-up left: the block the logger holds
// may describe its next one, and nothing there tells how it was made. The recording is neither
// filed under that block nor erased: the logger connects, says so, and keeps it. Back on the
// computer whose note names it, it is read as it was made.
TEST_F(FailedSetUp, ARecordingNothingHereVouchesForIsNeitherFiledNorErased)
{
    struct Case {
        const char* what;
        LoggerFamily family;
        emulator::RecordingParameters made;
        int pulledOutAtWrite;
        double movingSeconds = 40;
    };
    const Case cases[] = {
        {"MK4 at 8 g, pulled out at the set-up's 45th write", LoggerFamily::MK4, {10, 20, 4, 2}, 45},
        {"Micro at 10 bits for 8 minutes, pulled out at the set-up's 55th write", LoggerFamily::Micro,
         {10, 20, 7, 0}, 55, 480},
        {"MK4Plus at 8 g, pulled out at the set-up's 65th write", LoggerFamily::MK4Plus, {10, 40, 4, 2}, 65},
        // The block the set-up wrote asks for 40 Hz: at 10 Hz the magnetometer's groups among the
        // samples fill more sectors than the block's programmed length allows at 40.
        {"MK4Plus at 10 Hz for 8 minutes, pulled out at the set-up's 65th write", LoggerFamily::MK4Plus,
         {10, 10, 4, 1}, 65, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startOver();
        emulator::LoggerEmulator& logger = recordedLogger(c.family, 721, c.made, c.movingSeconds);
        const std::uint32_t location = 0x31;
        const ftdi::emu::PortId port = bus.plug(portOf(logger, location));
        connect();
        download();
        ASSERT_EQ(devices().front()->getDownloadState(), DL_STATE_SUCCESSFUL);
        const DatxHeader first = headerOfFile(*devices().front());
        bus.onCall(ftdi::emu::DriverCall::Write, c.pulledOutAtWrite, [port](ftdi::emu::EmulatedBus& b) { b.unplug(port); });
        program("NEXT");
        ASSERT_NE(devices().front()->getProgrammingState(), PROG_STATE_SUCCESS) << "the set-up did not fail";
        ASSERT_FALSE(logger.recordingParameters() == c.made) << "the failed set-up left the block as it was";
        const ftdi::emu::PortId pluggedAgain = bus.plug(portOf(logger, location));

        // Another computer: folders of its own.
        test::TempFolder elsewhere;
        moveTo(elsewhere);
        log::ScopedObserver observer;
        connect();
        ASSERT_EQ(devices().size(), 1u);
        EXPECT_TRUE(devices().front()->isFullyConnected()) << "refused at its connection";
        download();
        AttachedDevice& there = *devices().front();
        EXPECT_NE(there.getDownloadState(), DL_STATE_SUCCESSFUL);
        EXPECT_TRUE(there.getRecordingInfo().getDownloadedFilePaths().empty()) << "filed by a block nothing vouches for";
        EXPECT_TRUE(observer.contains(log::Level::WARNING, "nothing here tells how it was made"));
        EXPECT_TRUE(logger.memory() != nullptr);

        // Set up there, once the user says so, its set-up fails too: what the logger's block
        // told there was never how the recording was made, and no note comes to say it was.
        bus.onCall(ftdi::emu::DriverCall::Write, 10,
                   [pluggedAgain](ftdi::emu::EmulatedBus& b) { b.unplug(pluggedAgain); });
        program("AGAIN");
        ASSERT_NE(devices().front()->getProgrammingState(), PROG_STATE_SUCCESS) << "the set-up there did not fail";
        bus.plug(portOf(logger, location));
        moveTo(elsewhere);
        connect();
        download();
        EXPECT_TRUE(devices().front()->getRecordingInfo().getDownloadedFilePaths().empty())
            << "filed by the block a set-up there found";

        // Back where its note was written.
        downloadedBackHere(first);
    }
}

// A logger whose firmware keeps no downloaded mark still shows that a set-up began after its
// recording was made where the block it holds names no range: no set-up commits under a block that
// is not the one it sent, so that block came garbled after the recording was downloaded. Where no
// note says how the recording was made, it is neither filed under that block nor erased; back on
// the computer whose note names it, it is read as it was made, and the logger is set up.
TEST_F(FailedSetUp, ARecordingUnderABlockNamingNoRangeIsFiledOnlyAsItWasMade)
{
    struct Case {
        const char* what;
        LoggerFamily family;
        int firmware;
        emulator::RecordingParameters made;
    };
    const Case cases[] = {
        {"MK4 of firmware 600 at 8 g", LoggerFamily::MK4, 600, {10, 20, 4, 2}},
        {"Micro of firmware 420 at 4 g", LoggerFamily::Micro, 420, {8, 20, 7, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startOver();
        emulator::LoggerEmulator& logger = recordedLogger(c.family, 731, c.made, 40);
        logger.setFirmwareVersion(c.firmware);
        const std::uint32_t location = 0x31;
        bus.plug(portOf(logger, location));
        connect();
        download();
        ASSERT_EQ(devices().front()->getDownloadState(), DL_STATE_SUCCESSFUL);
        ASSERT_FALSE(logger.state().downloadedMark) << "its firmware keeps the mark";
        const DatxHeader first = headerOfFile(*devices().front());
        logger.faults().startBlockEchoGarbled = true;
        program("NEXT");
        ASSERT_NE(devices().front()->getProgrammingState(), PROG_STATE_SUCCESS) << "the set-up did not fail";
        logger.faults().startBlockEchoGarbled = false;
        // The range byte of the block it holds came garbled on its way.
        emulator::RecordingParameters garbled = logger.recordingParameters();
        garbled.rangeCode = 0x21;
        logger.setRecordingParameters(garbled);

        // Another computer: folders of its own.
        test::TempFolder elsewhere;
        moveTo(elsewhere);
        {
            log::ScopedObserver observer;
            connect();
            ASSERT_EQ(devices().size(), 1u);
            EXPECT_TRUE(devices().front()->isFullyConnected()) << "refused at its connection";
            download();
            AttachedDevice& there = *devices().front();
            EXPECT_NE(there.getDownloadState(), DL_STATE_SUCCESSFUL);
            EXPECT_TRUE(there.getRecordingInfo().getDownloadedFilePaths().empty())
                << "filed by a block that names no range";
            EXPECT_TRUE(there.recordingUnvouched);
            EXPECT_TRUE(observer.contains(log::Level::WARNING, "nothing here tells how it was made"));
            EXPECT_TRUE(logger.memory() != nullptr);
        }

        // Back where its note was written.
        AttachedDevice& back = downloadedBackHere(first);
        program("THIRD");
        EXPECT_EQ(back.getProgrammingState(), PROG_STATE_SUCCESS);
    }
}

// The downloaded mark has no reply, and one lost on its way leaves the logger unmarked. A set-up
// that then fails after its block write would leave another computer a recording that nothing
// tells it was changed: read by the new block, it is filed wrong or fails on every road there.
// No set-up begins on a downloaded recording until the logger shows the mark.
TEST_F(FailedSetUp, NoSetUpBeginsUntilTheLoggerShowsItsDownloadedMark)
{
    struct Case {
        const char* what;
        LoggerFamily family;
        emulator::RecordingParameters made;
        // Lost once, the mark takes when it is sent again; otherwise it is lost on every send.
        bool lostOnce;
        double movingSeconds = 40;
    };
    const Case cases[] = {
        {"MK4 at 8 g, its mark lost once", LoggerFamily::MK4, {10, 20, 4, 2}, true},
        {"Micro at 10 bits for 8 minutes, its mark lost once", LoggerFamily::Micro, {10, 20, 7, 0}, true, 480},
        {"MK4Plus at 8 g, its mark lost once", LoggerFamily::MK4Plus, {10, 40, 4, 2}, true},
        {"MK4 at 8 g, its mark lost on every send", LoggerFamily::MK4, {10, 20, 4, 2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startOver();
        emulator::LoggerEmulator& logger = recordedLogger(c.family, 731, c.made, c.movingSeconds);
        const std::uint32_t location = 0x31;
        bus.plug(portOf(logger, location));
        connect();
        constexpr int kEverySend = 100;
        logger.faults().downloadedMarksLost = c.lostOnce ? 1 : kEverySend;
        download();
        ASSERT_EQ(devices().front()->getDownloadState(), DL_STATE_SUCCESSFUL);
        const DatxHeader first = headerOfFile(*devices().front());
        ASSERT_FALSE(logger.state().downloadedMark);
        logger.faults().startBlockEchoGarbled = true;
        const std::uint16_t setUps = logger.state().setupNumber;
        {
            log::ScopedObserver observer;
            program("NEXT");
            ASSERT_NE(devices().front()->getProgrammingState(), PROG_STATE_SUCCESS) << "the set-up did not fail";
            ASSERT_TRUE(logger.memory() != nullptr) << "the failed set-up took the recording";
            if (c.lostOnce) {
                EXPECT_TRUE(logger.state().downloadedMark) << "set up on a logger that shows no mark";
                ASSERT_FALSE(logger.recordingParameters() == c.made) << "the failed set-up left the block as it was";
            } else {
                EXPECT_FALSE(logger.state().downloadedMark);
                EXPECT_TRUE(logger.recordingParameters() == c.made) << "set up on a logger that shows no mark";
                EXPECT_EQ(logger.state().setupNumber, setUps);
                EXPECT_TRUE(observer.contains(log::Level::WARNING, "please try again"));
            }
        }
        logger.faults() = {};

        // Another computer: folders of its own. A recording the set-up left as it was is read
        // there as it was made; one whose block the set-up changed is left alone, and says why.
        test::TempFolder elsewhere;
        usbManager->disconnectDevices();
        newUsbManager();
        usbManager->setDownloadFolder(elsewhere.str());
        usbManager->setDeviceLogFolder(elsewhere.str());
        log::ScopedObserver observer;
        connect();
        ASSERT_EQ(devices().size(), 1u);
        download();
        AttachedDevice& there = *devices().front();
        EXPECT_TRUE(logger.memory() != nullptr);
        if (!c.lostOnce) {
            ASSERT_EQ(there.getDownloadState(), DL_STATE_SUCCESSFUL);
            const DatxHeader& again = there.getRecordingInfo().getHeader(0);
            EXPECT_EQ(again.rangeCode, first.rangeCode);
            EXPECT_EQ(again.bitResolution, first.bitResolution);
            EXPECT_EQ(again.sampleRate, first.sampleRate);
        } else {
            EXPECT_NE(there.getDownloadState(), DL_STATE_FAILED) << "refused there on every road";
            EXPECT_TRUE(there.getRecordingInfo().getDownloadedFilePaths().empty())
                << "filed by a block nothing vouches for";
            EXPECT_TRUE(observer.contains(log::Level::WARNING, "nothing here tells how it was made"));
        }
    }
}

// The downloaded mark tells the next computer that a set-up may have changed how the logger
// describes its recording; this one's note says how it was made. Where that note cannot be
// stored, the logger is not marked, and the next road here downloads it again as it is.
TEST_F(FailedSetUp, ARecordingWhoseNoteCannotBeStoredIsNotMarkedDownloaded)
{
    emulator::LoggerEmulator& logger = recordedLogger(LoggerFamily::MK4, 712, {10, 20, 4, 2}, 40, 0);
    bus.plug(portOf(logger, 0x31));
    const std::filesystem::path blocked = out.path() / (std::string(KnownRecordings::kFileName) + ".tmp");
    std::filesystem::create_directory(blocked);
    connect();
    {
        log::ScopedObserver observer;
        download();
        ASSERT_EQ(devices().front()->getDownloadState(), DL_STATE_SUCCESSFUL);
        EXPECT_FALSE(logger.state().downloadedMark);
        EXPECT_TRUE(observer.contains(log::Level::WARNING, "not marked downloaded"));
    }
    std::filesystem::remove(blocked);
    usbManager->disconnectDevices();
    newUsbManager();
    connect();
    download();
    EXPECT_EQ(devices().front()->getDownloadState(), DL_STATE_SUCCESSFUL);
    EXPECT_TRUE(logger.state().downloadedMark);
}

// Only a recording whose description is noted may be left by a set-up that fails. Where the note
// cannot be stored, the set-up does not begin: the logger keeps its recording and its block, and
// the road asks to try again.
TEST_F(FailedSetUp, NoSetUpBeginsUntilItsNoteIsStored)
{
    const emulator::RecordingParameters made{10, 20, 4, 2};
    emulator::LoggerEmulator& logger = recordedLogger(LoggerFamily::MK4, 711, made, 40, 0);
    bus.plug(portOf(logger, 0x31));
    connect();
    download();
    ASSERT_EQ(devices().front()->getDownloadState(), DL_STATE_SUCCESSFUL);
    // Where the note's file is written whole, a folder stands.
    std::filesystem::create_directory(out.path() / (std::string(KnownRecordings::kFileName) + ".tmp"));
    const std::uint16_t setUps = logger.state().setupNumber;
    log::ScopedObserver observer;
    program("NEXT");
    EXPECT_EQ(devices().front()->getProgrammingState(), PROG_STATE_FAILED);
    EXPECT_EQ(logger.state().setupNumber, setUps);
    EXPECT_TRUE(logger.memory() != nullptr);
    EXPECT_TRUE(logger.recordingParameters() == made) << "the block written all the same";
    EXPECT_TRUE(observer.contains(log::Level::WARNING, "please try again"));
}

}  // namespace
}  // namespace kiv
