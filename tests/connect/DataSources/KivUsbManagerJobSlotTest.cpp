/*
 * Checks from the outside how the manager runs one job at a time: which starts it takes, what each
 * check answers, and when a job's completion work happens. A job is ended either by polling its
 * check, which runs the completion work, or by the blocking wait, which does not. The tests tell
 * the two apart by the observed log lines, the DownloadLog file in the output folder and the
 * download records. Tests that start a job directly also end it themselves before they return. The
 * last ones cover the folder setters and device indexes past the list.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/Log.h"
#include "connect/DataSources/DownloadLog.h"
#include "tests/connect/DataSources/JobSlotFixture.h"

namespace kiv {
namespace {

class JobSlot : public testing_support::JobSlotFixture {};

TEST_F(JobSlot, CheckWithoutAnyJobIsTrueAndSilent)
{
    log::ScopedObserver observer;
    EXPECT_TRUE(usbManager->checkThreadComplete_DownloadAll());
    EXPECT_TRUE(usbManager->checkThreadComplete_ConnectAllStage0_Attached());
    // True is also the answer for an empty slot, so a caller can't take it as proof that a job has
    // just ended.
    EXPECT_TRUE(observer.texts().empty());
    EXPECT_FALSE(downloadLogWritten());
}

TEST_F(JobSlot, StartWhileAJobRunsIsIgnored)
{
    log::ScopedObserver observer;
    usbManager->startThread_DownloadAll();
    // The download is still in its closing pause, because virtual time has not moved since it
    // started, so this start finds the slot taken.
    usbManager->startThread_ConnectAllStage1_FTDI();
    EXPECT_FALSE(observer.contains("Starting connect all stage 1 thread"));
    // False although stage 1 never started: the check answers for whatever job holds the slot, not
    // for the one in its name.
    EXPECT_FALSE(usbManager->checkThreadComplete_ConnectAllStage1_FTDI());
    // Whatever check sees the end reports it with its own line and runs its own completion
    // work only: the download's DownloadLog is not written by the stage-1 check.
    while (!usbManager->checkThreadComplete_ConnectAllStage1_FTDI())
        clock.sleepFor(kPollPeriod);
    EXPECT_EQ(linesContaining(observer, "connect all stage 1 thread is complete (non-blocking)"), 1u);
    EXPECT_FALSE(downloadLogWritten());
}

TEST_F(JobSlot, JobNumberNamesTheJobInTheSlot)
{
    EXPECT_EQ(usbManager->getJobNumber(), 0u);
    usbManager->startThread_DownloadAll();
    EXPECT_EQ(usbManager->getJobNumber(), 1u);
    // Refused: the slot still holds job 1.
    usbManager->startThread_ProgramAll();
    EXPECT_EQ(usbManager->getJobNumber(), 1u);
    // Without this wait the next start would be refused as well and the number would stay at 1.
    waitForTheJob();
    usbManager->startThread_ConnectAllStage0_Attached();
    EXPECT_EQ(usbManager->getJobNumber(), 2u);
    waitForTheJob();
}

TEST_F(JobSlot, CompletionWorkRunsOnceOnTheFirstCheckThatSeesTheEnd)
{
    log::ScopedObserver observer;
    ASSERT_TRUE(runJob(&KivUsbManager::startThread_DownloadAll, &KivUsbManager::checkThreadComplete_DownloadAll));
    EXPECT_TRUE(downloadLogWritten());
    // With the file gone, a second run of the completion work would show itself by writing it
    // again.
    std::filesystem::remove(testing_support::todaysLog(out.path(), DownloadLog::kFilePrefix));
    EXPECT_TRUE(usbManager->checkThreadComplete_DownloadAll());
    EXPECT_EQ(linesContaining(observer, "download all thread is complete (non-blocking)"), 1u);
    EXPECT_FALSE(downloadLogWritten());
}

TEST_F(JobSlot, BlockingWaitRunsNoCompletionWork)
{
    log::ScopedObserver observer;
    usbManager->startThread_DownloadAll();
    waitForTheJob();
    // The blocking wait logs the stage 0 wording here although the job in the slot is a download.
    EXPECT_TRUE(observer.contains(log::Level::INFO, "waiting for connect all stage 0 thread completion"));
    EXPECT_TRUE(observer.contains(log::Level::INFO, "connect all stage 0 thread is complete (blocking)"));
    // The wait has emptied the slot, so this check is true at once; the completion work is skipped
    // for good, not put off until the next check.
    EXPECT_TRUE(usbManager->checkThreadComplete_DownloadAll());
    EXPECT_FALSE(observer.contains("download all thread is complete"));
    EXPECT_FALSE(downloadLogWritten());
    EXPECT_TRUE(usbManager->getLogRecords().recordingDownload.empty());
}

TEST_F(JobSlot, DownloadStartsEvenWhenItsFolderIsInvalid)
{
    // Two levels are missing here, while the manager creates only the last one, as the next test
    // shows.
    const std::string folder = (out.path() / "missing" / "deeper").string();
    usbManager->setDownloadFolder(folder);
    log::ScopedObserver observer;
    usbManager->startThread_DownloadAll();
    EXPECT_TRUE(observer.contains(log::Level::INFO, folder + "/"));
    EXPECT_TRUE(observer.contains(log::Level::WARNING, "Download folder is invalid"));
    EXPECT_TRUE(observer.contains(log::Level::INFO, "Starting download all thread"));
    // The warning did not stop the start: the job holds the slot.
    EXPECT_FALSE(usbManager->checkThreadComplete_DownloadAll());
    waitForTheJob();
    EXPECT_FALSE(std::filesystem::exists(out.path() / "missing"));
}

TEST_F(JobSlot, DownloadFolderOneLevelDeepIsCreated)
{
    usbManager->setDownloadFolder((out.path() / "new").string());
    ASSERT_TRUE(runJob(&KivUsbManager::startThread_DownloadAll, &KivUsbManager::checkThreadComplete_DownloadAll));
    EXPECT_TRUE(std::filesystem::is_directory(out.path() / "new"));
}

TEST_F(JobSlot, FoldersEndInASeparator)
{
    const struct {
        const char* given;
        const char* stored;
    } cases[] = {{"C:/data", "C:/data/"}, {"C:\\data\\", "C:\\data\\"}, {"", ""}, {"/tmp/x/", "/tmp/x/"}};
    for (const auto& c : cases) {
        usbManager->setDownloadFolder(c.given);
        usbManager->setDeviceLogFolder(c.given);
        EXPECT_EQ(usbManager->getDownloadFolder(), c.stored) << c.given;
        EXPECT_EQ(usbManager->getDeviceLogFolder(), c.stored) << c.given;
    }
}

TEST_F(JobSlot, DeviceIndexPastTheListThrows)
{
    plugLogger(emulator::LoggerFamily::Micro, 7);
    ASSERT_TRUE(runJob(&KivUsbManager::startThread_ConnectAllStage0_Attached,
                       &KivUsbManager::checkThreadComplete_ConnectAllStage0_Attached));
    // With one device listed, 0 is the only valid index and 1 is the first past the end.
    ASSERT_EQ(usbManager->getNumDevicesOfType(ConnectionManager::SLOT_MICRO), 1);
    EXPECT_NO_THROW(usbManager->getDevice(ConnectionManager::SLOT_MICRO, 0));
    EXPECT_THROW(usbManager->getDevice(ConnectionManager::SLOT_MICRO, 1), ConnectionManager::InvalidDeviceIndex);
    EXPECT_THROW(usbManager->getDeviceDownloadState(ConnectionManager::SLOT_MICRO, 1),
                 ConnectionManager::InvalidDeviceIndex);
    EXPECT_THROW(usbManager->getDownloadedFilePaths(ConnectionManager::SLOT_MICRO, 1),
                 ConnectionManager::InvalidDeviceIndex);
    EXPECT_THROW(DownloadManager::getDownloadProgressPercent(usbManager->getConnectionManager(),
                                                             ConnectionManager::SLOT_MICRO, 1),
                 ConnectionManager::InvalidDeviceIndex);
    // Unlike the calls above, this one answers false for an index past the list, so it can be
    // asked without looking at the count first.
    EXPECT_FALSE(usbManager->isDeviceConnected(ConnectionManager::SLOT_MICRO, 1));
    EXPECT_EQ(usbManager->getNumFtdiDevices(), 1u);
}

}  // namespace
}  // namespace kiv
