// The four pollers driving the real KivUsbManager over the emulated bus. The test delivers
// each poll tick itself, 200 ms of virtual time after the last, so the loggers' own timing
// runs as it would while no wall-clock time is waited for.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/Log.h"
#include "connect/DataSources/DeviceDownloadState.h"
#include "connect/DataSources/ProgrammingState.h"
#include "tests/connect/DataSources/JobSlotFixture.h"
#include "tests/support/QtTimers.h"
#include "transfer/BatteryTestLogic.h"
#include "transfer/ConnectionLogic.h"
#include "transfer/DownloadLogic.h"
#include "transfer/SetupRecordingsLogic.h"

namespace kiv {
namespace {

using emulator::LoggerFamily;
using ftdi::emu::DriverCall;
using ftdi::emu::EmulatedBus;

// The parameter of the suite below: its tests run once with a single logger and once with three in
// a dock.
enum class Attached { OneLogger, DockOfThree };

// All four pollers share one `usbManager`, so a job started by one can stand in the way of
// another. Signals of interest are written by name into `events`, which keeps their order across
// pollers.
class Pollers : public testing_support::JobSlotFixture {
protected:
    // Delivers the poll timer's ticks until the poller is idle; false when it still polls
    // after `limit` of virtual time.
    bool pollUntilIdle(JobPoller& poller, std::chrono::seconds limit = std::chrono::minutes(10))
    {
        QTimer* timer = test::onlyTimerOf(poller);
        if (timer == nullptr)
            return false;
        EXPECT_EQ(timer->interval(), 200);
        // The limit counts virtual time. Each pass moves the clock on by a poll period, so a job
        // that hangs ends the loop after at most 3000 ticks of 200 ms, without a real ten-minute
        // wait.
        const auto deadline = clock.now() + limit;
        while (poller.isPolling()) {
            if (clock.now() >= deadline)
                return false;
            // Time moves before the tick, so the poller looks at a job that has had another period
            // to get on.
            clock.sleepFor(kPollPeriod);
            test::fire(*timer);
            ++ticks;
        }
        return true;
    }

    template <class Poller, class Signal>
    void record(Poller& poller, Signal signal, const char* name)
    {
        // The lambda takes no arguments, so it fits signals with or without parameters. It keeps
        // the bare pointer, so `name` has to outlive the connection, as the string literals passed
        // here do.
        QObject::connect(&poller, signal, [this, name] { events.emplace_back(name); });
    }

    void recordStages()
    {
        record(connection, &ConnectionLogic::noDevices, "noDevices");
        record(connection, &ConnectionLogic::stage0Complete, "stage0Complete");
        record(connection, &ConnectionLogic::stage1Complete, "stage1Complete");
        record(connection, &ConnectionLogic::stage2Complete, "stage2Complete");
        record(connection, &ConnectionLogic::stage3Complete, "stage3Complete");
        record(connection, &ConnectionLogic::stage4Complete, "stage4Complete");
        record(connection, &ConnectionLogic::stage5Complete, "stage5Complete");
        record(connection, &ConnectionLogic::stage6Complete, "stage6Complete");
        record(connection, &ConnectionLogic::stage7Complete, "stage7Complete");
        record(connection, &ConnectionLogic::stage8Complete, "stage8Complete");
        record(connection, &ConnectionLogic::connectionError, "connectionError");
    }

    void attach(Attached attached)
    {
        if (attached == Attached::OneLogger)
            plugLogger(LoggerFamily::MK4, 1);
        else
            plugDockOfThree();
    }

    // Stage 0, then each further stage as the controller asks for it, up to `lastStage`.
    void connectThrough(int lastStage)
    {
        connection.start();
        ASSERT_TRUE(pollUntilIdle(connection));
        // `connectThrough(1)` runs stages 0 and 1 and leaves the poller idle, so the caller's next
        // `startNextStage()` begins stage 2.
        for (int stage = 1; stage <= lastStage; ++stage) {
            connection.startNextStage();
            ASSERT_TRUE(pollUntilIdle(connection)) << "stage " << stage;
        }
    }

    ConnectionLogic connection{*usbManager};
    BatteryTestLogic batteryTest{*usbManager};
    DownloadLogic download{*usbManager};
    SetupRecordingsLogic setupRecordings{*usbManager};
    std::vector<std::string> events;
    // Adds up over the whole test and is not reset by `pollUntilIdle()`.
    int ticks = 0;
};

class PollersOnEachAttachment : public Pollers, public ::testing::WithParamInterface<Attached> {
protected:
    int expectedDevices() const { return GetParam() == Attached::OneLogger ? 1 : 3; }
};

TEST_P(PollersOnEachAttachment, StagesStepOneAtATimeEachSignalledOnce)
{
    attach(GetParam());
    recordStages();
    connection.start();
    ASSERT_TRUE(pollUntilIdle(connection));
    // A finished stage does not lead into the next by itself: the poller goes idle and waits for
    // `startNextStage()`.
    EXPECT_EQ(events, std::vector<std::string>{"stage0Complete"});
    EXPECT_EQ(connection.getStage(), 0);
    for (int stage = 1; stage <= 8; ++stage) {
        connection.startNextStage();
        // The stage number changes as soon as the stage is started, before its first tick.
        EXPECT_EQ(connection.getStage(), stage);
        ASSERT_TRUE(pollUntilIdle(connection)) << "stage " << stage;
        EXPECT_EQ(events.back(), "stage" + std::to_string(stage) + "Complete");
        // A stray call of the polling slot after the end signals nothing more.
        connection.pollCurrentStage();
    }
    // Stages 0 to 8, one signal each; an extra one from the stray calls above would make this more
    // than nine.
    EXPECT_EQ(events.size(), 9u);
    ASSERT_EQ(usbManager->getNumDevices(), expectedDevices());
    for (AttachedDevice* device : devices())
        EXPECT_TRUE(device->isFullyConnected()) << device->getSerialNumber();
    // Past the last stage nothing starts.
    const auto jobs = usbManager->getJobNumber();
    connection.startNextStage();
    EXPECT_FALSE(connection.isPolling());
    // An unchanged job number shows that the manager was given no job, which an idle poller alone
    // would not prove.
    EXPECT_EQ(usbManager->getJobNumber(), jobs);
}

TEST_P(PollersOnEachAttachment, StageZeroRunsAgainWhileTheCountChanges)
{
    attach(GetParam());
    recordStages();
    // A logger plugged in while stage 0 counts the ports.
    bus.onCall(DriverCall::ListDeviceCount, 2, [this](EmulatedBus& b) {
        // Tied to the second count call rather than to a moment in time, so the change falls at
        // the same point in each run.
        b.plug(portOf(makeLogger(LoggerFamily::Micro, 77), 0x77));
    });
    log::ScopedObserver observer;
    connection.start();
    ASSERT_TRUE(pollUntilIdle(connection));
    // The ports read before the plug are no list of what is attached: they are read again.
    EXPECT_TRUE(observer.contains(log::Level::INFO, "Number of devices changed while the ports were listed"));
    // The abandoned first pass signals nothing; one completion stands for both passes.
    EXPECT_EQ(events, std::vector<std::string>{"stage0Complete"});
    EXPECT_EQ(usbManager->getNumDevices(), expectedDevices() + 1);
}

TEST_P(PollersOnEachAttachment, AnUnreadablePortStopsStageZeroAfterTenRestartsWithAConnectionError)
{
    attach(GetParam());
    // A port that another program holds open: counted by the driver, never listed.
    const ftdi::emu::PortId held = bus.plug(portOf(makeLogger(LoggerFamily::MK4, 88), 0x88));
    ASSERT_TRUE(bus.holdOpenElsewhere(held));
    recordStages();
    log::ScopedObserver observer;
    connection.start();
    ASSERT_TRUE(pollUntilIdle(connection)) << "stage 0 still restarting";
    EXPECT_EQ(events, std::vector<std::string>{"connectionError"});
    // The first run and ten restarts.
    EXPECT_EQ(linesContaining(observer, "Starting connect all stage 0 thread"), 11u);
    // One held port keeps the whole list empty: the text reads "0 of 2" with a single logger and
    // "0 of 4" with the dock, though the other loggers could be read.
    EXPECT_TRUE(observer.contains(log::Level::WARNING, "Stage 0 restarted 10 times and still lists 0 of " +
                                                           std::to_string(expectedDevices() + 1)));

    // Once the other program lets go, the next connection lists every logger.
    ASSERT_TRUE(bus.holdOpenElsewhere(held, false));
    // Removes the connectionError of the first attempt, so the check below sees just what the
    // second one signals.
    events.clear();
    connection.start();
    ASSERT_TRUE(pollUntilIdle(connection));
    EXPECT_EQ(events, std::vector<std::string>{"stage0Complete"});
    EXPECT_EQ(usbManager->getNumDevices(), expectedDevices() + 1);
}

TEST_P(PollersOnEachAttachment, LoggerPulledOutDuringTheHandshakeStartsOverAtStageZero)
{
    attach(GetParam());
    recordStages();
    connectThrough(1);
    // Stages 0 and 1 have signalled by now; from here on the list holds what follows the
    // unplugging.
    events.clear();
    // Stage 2 looks at the count once a pass; its first pass sees the logger gone.
    bus.onCall(DriverCall::ListDeviceCount, 1, [](EmulatedBus& b) { b.unplug(*b.portAt(0)); });
    // Started after the hook is set, so the first count call the hook sees is one made by stage 2.
    connection.startNextStage();
    ASSERT_TRUE(pollUntilIdle(connection));
    // Stage 2 was asked for, but the lost logger sends the poller back to 0, and stage 2 reports
    // no completion.
    EXPECT_EQ(connection.getStage(), 0);
    // The repeated stage 0 finds nothing when the single logger was pulled. With the dock it lists
    // the remaining two and completes, and the later stages have to be asked for again.
    if (GetParam() == Attached::OneLogger) {
        EXPECT_EQ(events, std::vector<std::string>{"noDevices"});
    } else {
        EXPECT_EQ(events, std::vector<std::string>{"stage0Complete"});
        EXPECT_EQ(usbManager->getNumDevices(), 2);
    }
}

TEST_P(PollersOnEachAttachment, BatteryTestEndsOnItsOwnCheck)
{
    attach(GetParam());
    // This is the fixture's own connect, not the `connection` poller, and it adds nothing to
    // `events` or `ticks`.
    connect();
    record(batteryTest, &BatteryTestLogic::batteryTestComplete, "batteryTestComplete");
    log::ScopedObserver observer;
    batteryTest.start();
    ASSERT_TRUE(pollUntilIdle(batteryTest));
    EXPECT_EQ(events, std::vector<std::string>{"batteryTestComplete"});
    // The end of the job is handled on one tick only, however many ticks came before it.
    EXPECT_EQ(linesContaining(observer, "battery test thread is complete (non-blocking)"), 1u);
    // Nothing was downloaded, so no download rows or records.
    EXPECT_FALSE(downloadLogWritten());
    EXPECT_TRUE(usbManager->getLogRecords().recordingDownload.empty());
}

TEST_P(PollersOnEachAttachment, DownloadSignalsProgressOnEveryTickAndCompletionOnce)
{
    attach(GetParam());
    connect();
    record(download, &DownloadLogic::downloadInProgress, "downloadInProgress");
    record(download, &DownloadLogic::downloadComplete, "downloadComplete");
    const QString folder = QString::fromStdString((out.path() / "transfer").string());
    download.startInFolder(folder);
    // The folder is passed without a trailing slash, and the manager holds it with one added.
    EXPECT_EQ(usbManager->getDownloadFolder(), folder.toStdString() + "/");
    ASSERT_TRUE(pollUntilIdle(download));
    ASSERT_GE(events.size(), 2u);
    // `ticks` counts this download alone, as connecting did not go through `pollUntilIdle()`. The
    // tick that sees the end still reports progress first: three ticks give three
    // downloadInProgress and then one downloadComplete.
    std::vector<std::string> expected(static_cast<std::size_t>(ticks), "downloadInProgress");
    expected.emplace_back("downloadComplete");
    EXPECT_EQ(events, expected);
    EXPECT_TRUE(downloadLogWritten());
    for (AttachedDevice* device : devices()) {
        EXPECT_EQ(device->getDownloadState(), DL_STATE_SUCCESSFUL) << device->getSerialNumber();
        // The names are kept without their extension, so it is added to find the file on disk.
        for (const std::string& name : device->getRecordingInfo().getDownloadedFilePaths())
            EXPECT_TRUE(std::filesystem::exists(out.path() / "transfer" / (name + ".datx"))) << name;
    }
}

TEST_P(PollersOnEachAttachment, RecordingSetupProgramsEveryLoggerAndSignalsOnce)
{
    attach(GetParam());
    connect();
    record(setupRecordings, &SetupRecordingsLogic::recordingSetupComplete, "recordingSetupComplete");
    setupRecordings.start();
    ASSERT_TRUE(pollUntilIdle(setupRecordings));
    EXPECT_EQ(events, std::vector<std::string>{"recordingSetupComplete"});
    for (AttachedDevice* device : devices())
        EXPECT_EQ(device->getProgrammingState(), PROG_STATE_SUCCESS) << device->getSerialNumber();
    // One setup record per logger, 1 or 3, and not one for the job as a whole.
    EXPECT_EQ(usbManager->getLogRecords().recordingSetup.size(), static_cast<std::size_t>(expectedDevices()));
}

INSTANTIATE_TEST_SUITE_P(Attachments, PollersOnEachAttachment,
                         ::testing::Values(Attached::OneLogger, Attached::DockOfThree),
                         [](const ::testing::TestParamInfo<Attached>& info) {
                             // Becomes the suffix of the test name, where GoogleTest accepts
                             // letters and digits but no spaces or dashes.
                             return info.param == Attached::OneLogger ? "OneLogger" : "DockOfThree";
                         });

TEST_F(Pollers, StartRefusedBecauseTheSlotIsTakenPollsNothing)
{
    record(batteryTest, &BatteryTestLogic::batteryTestComplete, "batteryTestComplete");
    // Started on the manager directly, so the slot is taken without any poller watching it.
    usbManager->startThread_DownloadAll();
    log::ScopedObserver observer;
    batteryTest.start();
    EXPECT_TRUE(observer.contains(log::Level::WARNING, "Another device job is still running, battery test not started"));
    EXPECT_FALSE(batteryTest.isPolling());
    // The download's end is left to the download's own check, with its own completion work.
    while (!usbManager->checkThreadComplete_DownloadAll())
        clock.sleepFor(kPollPeriod);
    // The completion work writes the download log even though no logger is attached.
    EXPECT_TRUE(downloadLogWritten());
    // The refused poller did not take the end of the download for the end of a battery test.
    EXPECT_TRUE(events.empty());
}

TEST_F(Pollers, PollerWhoseJobWasReplacedGoesQuiet)
{
    record(download, &DownloadLogic::downloadInProgress, "downloadInProgress");
    record(download, &DownloadLogic::downloadComplete, "downloadComplete");
    record(connection, &ConnectionLogic::noDevices, "noDevices");
    download.start();
    // Someone waits the download out and starts a connection without stopping the poller.
    usbManager->waitAllThreadsComplete();
    // The download poller still believes its job is running, while the slot now holds the
    // connection's stage 0.
    connection.start();
    log::ScopedObserver observer;
    QTimer* timer = test::onlyTimerOf(download);
    ASSERT_NE(timer, nullptr);
    // One tick is enough: the poller sees that the job in the slot is not its own, warns and
    // stops, without reporting a completion.
    test::fire(*timer);
    EXPECT_TRUE(observer.contains(log::Level::WARNING, "was replaced before its end was seen"));
    EXPECT_FALSE(download.isPolling());
    EXPECT_EQ(std::count(events.begin(), events.end(), "downloadComplete"), 0);
    // The stage-0 job is still the connection's to complete.
    ASSERT_TRUE(pollUntilIdle(connection));
    // No logger was plugged in, so stage 0 ends with noDevices; the stale download tick did not
    // use up that result.
    EXPECT_EQ(events.back(), "noDevices");
    // Waiting for a job does not do its completion work. The log is written by the download's own
    // check, which did not get to complete this one.
    EXPECT_FALSE(downloadLogWritten());
}

TEST_F(Pollers, StoppedPollerSignalsNothing)
{
    record(download, &DownloadLogic::downloadInProgress, "downloadInProgress");
    record(download, &DownloadLogic::downloadComplete, "downloadComplete");
    download.start();
    ASSERT_TRUE(download.isPolling());
    // Stopping ends the polling, not the job, which is waited for further down.
    download.stop();
    EXPECT_FALSE(download.isPolling());
    // Called by hand once before the wait and once after the job has ended: a stopped poller
    // reports neither progress nor completion.
    download.checkDownloadAll();
    usbManager->waitAllThreadsComplete();
    download.checkDownloadAll();
    EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace kiv
