/*
 * Runs the lengthy work on the loggers as one job at a time, in a single slot made of jobRunning
 * and jobFuture, while the caller polls for its end. The start functions hand a body to startJob,
 * which drops the request while the slot is taken. The matching check functions go through
 * checkJob, which frees the slot once the body has ended and then runs the job's completion step
 * on the polling thread. Those steps turn the state the job left in the devices into log files and
 * entries of logRecords. A job that has ended still holds the slot until a check or
 * waitAllThreadsComplete notices it, so each start needs its check polled before the next start.
 */
#include "connect/DataSources/KivUsbManager.h"

#include <chrono>
#include <filesystem>
#include <utility>

#include "base/Log.h"
#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/Connection/PortIdentity.h"
#include "connect/DataSources/DeviceDownloadState.h"
#include "connect/DataSources/DeviceLogRecordBuilder.h"
#include "connect/DataSources/DownloadLog.h"
#include "connect/DataSources/ProgrammingState.h"
#include "connect/DataSources/RecordingInfo.h"
#include "platform/ftdi/Ftdi.h"

namespace kiv {

namespace {
// A check never holds up the polling thread for longer than this.
constexpr std::chrono::milliseconds kCheckWait{1};
}  // namespace

// Pairs the start of each connect stage with its own check, in running order, so that the index is
// the stage number: entry 4 starts stage 4 and polls stage 4. A caller can walk the table,
// starting an entry and polling its check until it returns true before moving on.
const std::array<KivUsbManager::Job, KivUsbManager::kConnectStageCount>& KivUsbManager::connectStages()
{
    // Built once, at the first call, and shared by every later one. The array's size is
    // kConnectStageCount, so a stage added here needs that count raised too, or the initialiser no
    // longer fits.
    static const std::array<Job, kConnectStageCount> stages = {{
        {&KivUsbManager::startThread_ConnectAllStage0_Attached, &KivUsbManager::checkThreadComplete_ConnectAllStage0_Attached},
        {&KivUsbManager::startThread_ConnectAllStage1_FTDI, &KivUsbManager::checkThreadComplete_ConnectAllStage1_FTDI},
        {&KivUsbManager::startThread_ConnectAllStage2_KIV, &KivUsbManager::checkThreadComplete_ConnectAllStage2_KIV},
        {&KivUsbManager::startThread_ConnectAllStage3_KIVDeviceInfo,
         &KivUsbManager::checkThreadComplete_ConnectAllStage3_KIVDeviceInfo},
        {&KivUsbManager::startThread_ConnectAllStage4_RecordingInfo,
         &KivUsbManager::checkThreadComplete_ConnectAllStage4_RecordingInfo},
        {&KivUsbManager::startThread_ConnectAllStage5_FTDI, &KivUsbManager::checkThreadComplete_ConnectAllStage5_FTDI},
        {&KivUsbManager::startThread_ConnectAllStage6_KIV, &KivUsbManager::checkThreadComplete_ConnectAllStage6_KIV},
        {&KivUsbManager::startThread_ConnectAllStage7_KIVDeviceInfo,
         &KivUsbManager::checkThreadComplete_ConnectAllStage7_KIVDeviceInfo},
        {&KivUsbManager::startThread_ConnectAllStage8_RecordingInfo,
         &KivUsbManager::checkThreadComplete_ConnectAllStage8_RecordingInfo},
    }};
    return stages;
}

// Job bodies capture this and work on the managers held here, so the job has to end before any
// member is destroyed.
KivUsbManager::~KivUsbManager()
{
    endRunningJob();
}

// --- starts -------------------------------------------------------------------------------

void KivUsbManager::startThread_BatteryTest()
{
    startJob("Starting battery test", [this] { connectionManager.batteryTest(); });
}

// Each connect stage is a job of its own. Starting stage 1 before the check of stage 0 has
// returned true does nothing, because startJob finds the slot still taken.
void KivUsbManager::startThread_ConnectAllStage0_Attached()
{
    startJob("Starting connect all stage 0 thread", [this] { connectionManager.connectAllStage0_Attached(); });
}

void KivUsbManager::startThread_ConnectAllStage1_FTDI()
{
    startJob("Starting connect all stage 1 thread", [this] { connectionManager.connectAllStage1_FTDI(); });
}

void KivUsbManager::startThread_ConnectAllStage2_KIV()
{
    startJob("Starting connect all stage 2 thread", [this] { connectionManager.connectAllStage2_KIV(); });
}

void KivUsbManager::startThread_ConnectAllStage3_KIVDeviceInfo()
{
    startJob("Starting connect all stage 3 thread", [this] { connectionManager.connectAllStage3_KIVDeviceInfo(); });
}

void KivUsbManager::startThread_ConnectAllStage4_RecordingInfo()
{
    startJob("Starting connect all stage 4 thread", [this] { connectionManager.connectAllStage4_RecordingInfo(); });
}

void KivUsbManager::startThread_ConnectAllStage5_FTDI()
{
    startJob("Starting connect all stage 5 thread", [this] { connectionManager.connectAllStage5_FTDI(); });
}

void KivUsbManager::startThread_ConnectAllStage6_KIV()
{
    startJob("Starting connect all stage 6 thread", [this] { connectionManager.connectAllStage6_KIV(); });
}

void KivUsbManager::startThread_ConnectAllStage7_KIVDeviceInfo()
{
    startJob("Starting connect all stage 7 thread", [this] { connectionManager.connectAllStage7_KIVDeviceInfo(); });
}

void KivUsbManager::startThread_ConnectAllStage8_RecordingInfo()
{
    startJob("Starting connect all stage 8 thread", [this] { connectionManager.connectAllStage8_RecordingInfo(); });
}

void KivUsbManager::startThread_DownloadAll()
{
    // startJob makes the same test, but it has to come first here: otherwise a second start during
    // a running download would clear cancelRequested below and lose a cancel meant for that
    // download.
    if (jobRunning)
        return;
    if (!prepareDownloadFolder()) {
        KIVLOG(INFO) << downloadFolder;
        KIVLOG(WARNING) << "Download folder is invalid";
    }
    // Cleared before the job's thread starts, so that a cancel at any moment of the job is seen.
    downloadManager.cancelRequested = false;
    // The folder is copied into the body, so setDownloadFolder called while the job runs changes
    // the next download and not this one.
    startJob("Starting download all thread",
             [this, folder = downloadFolder] { downloadManager.downloadAllDatxFiles(connectionManager, folder); });
}

void KivUsbManager::startThread_ReadAgain()
{
    // A cancel of the download that left them holds for them too: it is not cleared here.
    startJob("Starting read again thread",
             [this, folder = downloadFolder] { downloadManager.readLeftRecordingsAgain(connectionManager, folder); });
}

// Unlike the download folder, the settings are not copied at the start: the job works on the same
// programmingManager that the setRecording functions write to, so they belong before this call.
void KivUsbManager::startThread_ProgramAll()
{
    startJob("Starting program all thread", [this] { programmingManager.programAll(connectionManager); });
}

// --- checks -------------------------------------------------------------------------------

bool KivUsbManager::checkThreadComplete_BatteryTest()
{
    // The battery test has its own check: polling it through the download check would
    // write download rows and records although nothing was downloaded.
    return checkJob("battery test thread is complete (non-blocking)", nullptr);
}

// Stages 0 to 7 pass no completion step; their checks just free the slot for the next stage.
bool KivUsbManager::checkThreadComplete_ConnectAllStage0_Attached()
{
    return checkJob("connect all stage 0 thread is complete (non-blocking)", nullptr);
}

bool KivUsbManager::checkThreadComplete_ConnectAllStage1_FTDI()
{
    return checkJob("connect all stage 1 thread is complete (non-blocking)", nullptr);
}

bool KivUsbManager::checkThreadComplete_ConnectAllStage2_KIV()
{
    return checkJob("connect all stage 2 thread is complete (non-blocking)", nullptr);
}

bool KivUsbManager::checkThreadComplete_ConnectAllStage3_KIVDeviceInfo()
{
    return checkJob("connect all stage 3 thread is complete (non-blocking)", nullptr);
}

bool KivUsbManager::checkThreadComplete_ConnectAllStage4_RecordingInfo()
{
    return checkJob("connect all stage 4 thread is complete (non-blocking)", nullptr);
}

bool KivUsbManager::checkThreadComplete_ConnectAllStage5_FTDI()
{
    return checkJob("connect all stage 5 thread is complete (non-blocking)", nullptr);
}

bool KivUsbManager::checkThreadComplete_ConnectAllStage6_KIV()
{
    return checkJob("connect all stage 6 thread is complete (non-blocking)", nullptr);
}

bool KivUsbManager::checkThreadComplete_ConnectAllStage7_KIVDeviceInfo()
{
    return checkJob("connect all stage 7 thread is complete (non-blocking)", nullptr);
}

// Stage 8 ends the sequence in connectStages, so the battery records of a connection are collected
// here, once for the whole sequence rather than once per stage.
bool KivUsbManager::checkThreadComplete_ConnectAllStage8_RecordingInfo()
{
    return checkJob("connect all stage 8 thread is complete (non-blocking)", &KivUsbManager::collectConnectionResults);
}

bool KivUsbManager::checkThreadComplete_DownloadAll()
{
    return checkJob("download all thread is complete (non-blocking)", &KivUsbManager::collectDownloadResults);
}

bool KivUsbManager::checkThreadComplete_ReadAgain()
{
    return checkJob("read again thread is complete (non-blocking)", &KivUsbManager::collectDownloadResults);
}

bool KivUsbManager::checkThreadComplete_ProgramAll()
{
    return checkJob("program all thread is complete (non-blocking)", &KivUsbManager::collectProgrammingResults);
}

// Blocks for as long as the job takes and frees the slot without running a completion step. The
// results of a job ended this way do not reach logRecords, and a check polled afterwards returns
// true at once.
void KivUsbManager::waitAllThreadsComplete()
{
    if (!jobRunning)
        return;
    KIVLOG(INFO) << "waiting for connect all stage 0 thread completion";
    // A failure that escaped the job body stays in the dropped handle.
    if (jobFuture.valid())
        jobFuture.wait();
    KIVLOG(INFO) << "connect all stage 0 thread is complete (blocking)";
    jobRunning = false;
}

// The cancel has to be requested before the wait; the other way round, the wait would last for the
// whole download.
void KivUsbManager::endRunningJob()
{
    // Nobody will look at what a download still running brings: waiting for it would only read
    // recordings, and set up loggers, for an owner that has gone.
    downloadManager.cancelRequested = true;
    waitAllThreadsComplete();
}

// --- the slot -----------------------------------------------------------------------------

void KivUsbManager::startJob(const char* startLine, std::function<void()> body)
{
    // A refused start is silent, and jobNumber keeps its value.
    if (jobRunning)
        return;
    KIVLOG(INFO) << startLine;
    // The previous handle belongs to a job that has ended, so dropping it does not block;
    // a failure stored in it is dropped with it.
    if (jobBodies == JobBodies::Inline) {
        // A failure that escapes the body stays in the handle, as it would with a thread.
        std::promise<void> ended;
        // Runs the whole body on the calling thread, so startJob returns only after the work is
        // done.
        try {
            body();
            ended.set_value();
        } catch (...) {
            ended.set_exception(std::current_exception());
        }
        // The result is already stored, so this handle is ready at the first poll, and it stays
        // usable after the local promise is gone.
        jobFuture = ended.get_future();
    } else {
        // The explicit policy matters: a deferred task would start only when somebody waits
        // without a time limit, wait_for would never report ready, and checkJob would poll for
        // ever.
        jobFuture = std::async(std::launch::async, std::move(body));
    }
    // Set for an inline job too, although its body has already run: the next checkJob then finds a
    // job to finish and runs its completion step, as it does for a threaded one. If std::async
    // throws because no thread can be started, this line is not reached and the slot stays free.
    jobRunning = true;
    ++jobNumber;
}

// Returns false while the job runs and true once it has ended. The completion step runs only in
// the poll that finds the end; later polls leave at the first test, so a job's results are
// collected once. With no job started, the answer is also true.
bool KivUsbManager::checkJob(const char* completionLine, Completion completion)
{
    if (!jobRunning)
        return true;
    // The stored result is not fetched, so a body that ended with an exception counts as complete
    // like any other, and its completion step still runs.
    if (jobFuture.valid() && jobFuture.wait_for(kCheckWait) == std::future_status::ready)
        jobRunning = false;
    if (jobRunning)
        return false;
    KIVLOG(INFO) << completionLine;
    // By now the body has returned, so the step can read the devices without the job changing them
    // underneath it.
    if (completion != nullptr)
        (this->*completion)();
    return true;
}

// Returns true for a folder that exists or could be created. Only the last level is created: for
// "a/b/" the folder "a" must already be there. A path that names an ordinary file gives false.
bool KivUsbManager::prepareDownloadFolder() const
{
    const std::filesystem::path folder(downloadFolder);
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec))
        return true;
    // A missing folder may be reported as an error too, and that is the one case that goes on to
    // creation. Other errors, such as denied access, end here.
    if (ec && ec != std::errc::no_such_file_or_directory)
        return false;
    ec.clear();
    return std::filesystem::create_directory(folder, ec) && !ec;
}

bool KivUsbManager::motiDockConnected() const
{
    return !connectionManager.getMotiDockIdentifiers().empty();
}

// --- completion work ----------------------------------------------------------------------

void KivUsbManager::collectConnectionResults()
{
    DateTime now;
    now.setToNow();
    // All records of one pass carry the same time. Devices whose information was not read are left
    // out.
    connectionManager.forEachDevice([&](AttachedDevice& device) {
        if (device.getDeviceInfoRead())
            logRecords.battery.push_back(
                DeviceLogRecordBuilder::batteryRecord(device, now, BatteryLogRecord::EVENT_CONNECTION));
    });
}

void KivUsbManager::collectDownloadResults()
{
    // Each logger once, by the job that ended its download: one left waiting to be read again is
    // reported by the job that reads it again.
    const auto ended = [this](const AttachedDevice& device) { return downloadManager.endedInLastJob(device); };
    DownloadLog(connectionManager, deviceLogFolder).write(ended);
    const bool dock = motiDockConnected();
    DateTime now;
    now.setToNow();
    connectionManager.forEachDevice([&](AttachedDevice& device) {
        if (!ended(device))
            return;
        // A device whose recording information was never read has nothing to report.
        if (auto record = DeviceLogRecordBuilder::downloadRecord(device, dock, now))
            logRecords.recordingDownload.push_back(std::move(*record));
    });
    // The battery profile is taken from successful downloads only, whereas the download record
    // above is also made for loggers whose download ended otherwise.
    connectionManager.forEachDevice([&](AttachedDevice& device) {
        if (!ended(device) || device.getDownloadState() != DL_STATE_SUCCESSFUL)
            return;
        for (BatteryLogRecord& record : DeviceLogRecordBuilder::downloadBatteryProfile(device))
            logRecords.battery.push_back(std::move(record));
    });
}

void KivUsbManager::collectProgrammingResults()
{
    programmingManager.writeRecordingSetupLog(connectionManager, deviceLogFolder);
    const bool dock = motiDockConnected();
    DateTime now;
    now.setToNow();
    // Every device gets a setup record, whether its programming succeeded or not; the battery
    // records below are limited to those that succeeded.
    connectionManager.forEachDevice([&](AttachedDevice& device) {
        logRecords.recordingSetup.push_back(DeviceLogRecordBuilder::setupRecord(device, programmingManager, dock, now));
    });
    DateTime batteryTime;
    batteryTime.setToNow();
    connectionManager.forEachDevice([&](AttachedDevice& device) {
        if (device.getDeviceInfoRead() && device.getProgrammingState() == PROG_STATE_SUCCESS)
            logRecords.battery.push_back(
                DeviceLogRecordBuilder::batteryRecord(device, batteryTime, BatteryLogRecord::EVENT_PROGRAMMED));
    });
}

// --- accessors ----------------------------------------------------------------------------

void KivUsbManager::setDownloadFolder(const std::string& folder)
{
    downloadFolder = withTrailingSeparator(folder);
}

// The known recordings follow the log folder, so both are switched in one call, with the separator
// already added.
void KivUsbManager::setDeviceLogFolder(const std::string& folder)
{
    deviceLogFolder = withTrailingSeparator(folder);
    connectionManager.knownRecordings().setFolder(deviceLogFolder);
}

void KivUsbManager::setRecordingStartCondition(int condition)
{
    programmingManager.startCondition = condition;
}

void KivUsbManager::setRecordingStartDateTime(const DateTime& time)
{
    programmingManager.startDateTime = time;
}

// Kept as an unsigned count, so the caller passes zero or more; -1 would arrive as 4294967295.
void KivUsbManager::setRecordingStartSecondsOffset(int seconds)
{
    programmingManager.secondsUntilStart = static_cast<std::uint32_t>(seconds);
}

void KivUsbManager::setRecordingDurationSeconds(int seconds)
{
    programmingManager.durationSeconds = static_cast<std::uint32_t>(seconds);
}

int KivUsbManager::getNumDevices() const
{
    return connectionManager.getNumDevices();
}

int KivUsbManager::getNumDevicesOfType(int listSlot) const
{
    return connectionManager.getNumDevicesOfType(listSlot);
}

bool KivUsbManager::isDeviceConnected(int listSlot, unsigned deviceIndex)
{
    // Asked for by the device-list model with indices of its own: one that is no longer
    // there is simply not connected.
    if (listSlot < 0 || listSlot >= ConnectionManager::kNumSlots)
        return false;
    AttachedDeviceList& list = connectionManager.getList(listSlot);
    return deviceIndex < list.size() && list[deviceIndex].isFullyConnected();
}

// With FT_LIST_NUMBER_ONLY the driver stores the number of attached devices through the first
// argument. A failed call counts as no devices.
unsigned KivUsbManager::getNumFtdiDevices() const
{
    std::uint32_t count = 0;
    if (FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY) != FT_OK)
        return 0;
    return count;
}

// The counts are compared first: with 3 ports and 2 listed devices the answer is false without
// looking at any device. While a job runs the answer is false as well.
bool KivUsbManager::portsAsListed()
{
    if (jobRunning || getNumFtdiDevices() != static_cast<unsigned>(getNumDevices()))
        return false;
    return everyDeviceAsListed(connectionManager);
}

// While a job runs this answers true without touching list or ports, the opposite of
// portsAsListed: there the list cannot be confirmed, here the devices are not given up.
bool KivUsbManager::anyDeviceOnItsPort()
{
    if (jobRunning)
        return true;
    for (int slot = 0; slot < ConnectionManager::kNumSlots; ++slot) {
        AttachedDeviceList& list = connectionManager.getList(slot);
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (onItsPort(list[i]) && showsItsSerial(list[i]))
                return true;
        }
    }
    return false;
}

// This is the connection manager's flag, separate from downloadManager.cancelRequested, which
// cancels a download.
bool KivUsbManager::isCancelRequested() const
{
    return connectionManager.isCancelRequested();
}

// The job may still be using the devices, so it is waited for before they are disconnected. No
// cancel is requested, unlike in endRunningJob, so a running download is read to its end first.
void KivUsbManager::disconnectDevices()
{
    waitAllThreadsComplete();
    connectionManager.disconnectAll();
}

AttachedDevice& KivUsbManager::getDevice(int listSlot, unsigned deviceIndex)
{
    return connectionManager.getDevice(listSlot, deviceIndex);
}

int KivUsbManager::getDeviceDownloadState(int listSlot, unsigned deviceIndex)
{
    return getDevice(listSlot, deviceIndex).getDownloadState();
}

std::vector<std::string> KivUsbManager::getDownloadedFilePaths(int listSlot, unsigned deviceIndex)
{
    return getDevice(listSlot, deviceIndex).getRecordingInfo().getDownloadedFilePaths();
}

std::vector<std::optional<ContentDigest>> KivUsbManager::getDownloadedFileDigests(int listSlot, unsigned deviceIndex)
{
    return getDevice(listSlot, deviceIndex).getRecordingInfo().getDownloadedFileDigests();
}

// An empty folder stays empty, since adding "/" would turn it into the root. "logs" becomes
// "logs/", while "logs/" and "logs\" are returned unchanged.
std::string KivUsbManager::withTrailingSeparator(const std::string& folder)
{
    if (folder.empty() || folder.back() == '/' || folder.back() == '\\')
        return folder;
    return folder + "/";
}

}  // namespace kiv
