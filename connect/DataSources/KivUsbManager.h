#pragma once
// The one object through which the rest of the program reaches the attached loggers. Every
// operation that talks to loggers runs as a background job in a single job slot: a caller
// starts a job (startThread_...) and polls its check (checkThreadComplete_...) until it says
// the job has ended; the check that first sees the end runs the job's completion work (CSV
// device logs, log records) on the polling thread.
//
// Start, check, the blocking wait and every accessor are called from one thread (the user
// interface's); the slot itself needs no lock. While a job runs, that thread reads devices
// only through their locked getters and the download progress getter.

#include <array>
#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "base/Sha256.h"
#include "connect/DataSources/ConnectionManager.h"
#include "connect/DataSources/DeviceLogRecords.h"
#include "connect/DataSources/DownloadManager.h"
#include "connect/DataSources/ProgrammingManager.h"

namespace kiv {

class KivUsbManager {
public:
    // Where a job's body runs. Inline runs it to its end inside its start, on the calling
    // thread, and the job's check then finds it ended: the start, check and completion work go
    // the way they always go, while no second thread takes part. A program that runs the road
    // in virtual time (the link simulation) needs that to give the same road on every machine
    // at any load, since a job thread's pace against the polling thread is the machine's.
    enum class JobBodies { OnTheirOwnThread, Inline };

    explicit KivUsbManager(JobBodies bodies = JobBodies::OnTheirOwnThread) : jobBodies(bodies) {}
    ~KivUsbManager();
    KivUsbManager(const KivUsbManager&) = delete;
    KivUsbManager& operator=(const KivUsbManager&) = delete;

    // A job as its caller drives it: start it, then poll its check until that is true.
    struct Job {
        void (KivUsbManager::*start)();
        bool (KivUsbManager::*check)();
    };
    static constexpr std::size_t kConnectStageCount = 9;
    // Connection stages 0 to 8, in the order they run.
    static const std::array<Job, kConnectStageCount>& connectStages();

    void startThread_BatteryTest();
    void startThread_ConnectAllStage0_Attached();
    void startThread_ConnectAllStage1_FTDI();
    void startThread_ConnectAllStage2_KIV();
    void startThread_ConnectAllStage3_KIVDeviceInfo();
    void startThread_ConnectAllStage4_RecordingInfo();
    void startThread_ConnectAllStage5_FTDI();
    void startThread_ConnectAllStage6_KIV();
    void startThread_ConnectAllStage7_KIVDeviceInfo();
    void startThread_ConnectAllStage8_RecordingInfo();
    void startThread_DownloadAll();
    // Reads again the recordings a download left waiting to be read again
    // (DownloadManager::leaveReadsAgainToNextJob); its completion work is the download's, for them.
    void startThread_ReadAgain();
    void startThread_ProgramAll();

    // Non-blocking: true once the job in the slot has ended (or when there is none).
    bool checkThreadComplete_BatteryTest();
    bool checkThreadComplete_ConnectAllStage0_Attached();
    bool checkThreadComplete_ConnectAllStage1_FTDI();
    bool checkThreadComplete_ConnectAllStage2_KIV();
    bool checkThreadComplete_ConnectAllStage3_KIVDeviceInfo();
    bool checkThreadComplete_ConnectAllStage4_RecordingInfo();
    bool checkThreadComplete_ConnectAllStage5_FTDI();
    bool checkThreadComplete_ConnectAllStage6_KIV();
    bool checkThreadComplete_ConnectAllStage7_KIVDeviceInfo();
    bool checkThreadComplete_ConnectAllStage8_RecordingInfo();
    bool checkThreadComplete_DownloadAll();
    bool checkThreadComplete_ReadAgain();
    bool checkThreadComplete_ProgramAll();

    // Blocks until the running job has ended; runs no completion work.
    void waitAllThreadsComplete();
    // For an owner that is going away: ends the running job as soon as it can and waits for it.
    // A download stops where it is (within a poll, also while a logger waits to be read again),
    // and every logger whose file was not written keeps its recording; other jobs run to their
    // end.
    void endRunningJob();

    // The number of the job started last, counting from 1 (0 before the first). A start that
    // is refused because the slot is taken leaves it unchanged. A caller that keeps the number
    // of the job it started knows whether the slot still holds that job before it checks, so
    // it never completes a job that someone else started.
    std::uint64_t getJobNumber() const { return jobNumber; }

    void setDownloadFolder(const std::string& folder);
    void setDeviceLogFolder(const std::string& folder);
    const std::string& getDownloadFolder() const { return downloadFolder; }
    const std::string& getDeviceLogFolder() const { return deviceLogFolder; }
    void setRecordingStartCondition(int condition);
    void setRecordingStartDateTime(const DateTime& time);
    void setRecordingStartSecondsOffset(int seconds);
    void setRecordingDurationSeconds(int seconds);

    int getNumDevices() const;
    int getNumDevicesOfType(int listSlot) const;
    bool isDeviceConnected(int listSlot, unsigned deviceIndex);
    unsigned getNumFtdiDevices() const;
    // Whether the driver lists the ports the held devices were listed on: as many as the devices
    // held, each device's index still naming a port at its location that shows its serial text.
    // False while a job runs, whose stage 0 may be changing the lists.
    bool portsAsListed();
    // Whether a held device is still on the port it was listed on, showing its serial text. True
    // while a job runs, which may be using the ports.
    bool anyDeviceOnItsPort();
    bool isCancelRequested() const;
    // Waits for the running job, then closes and deletes every device.
    void disconnectDevices();
    DownloadManager& getDownloadManager() { return downloadManager; }
    ProgrammingManager& getProgrammingManager() { return programmingManager; }
    ConnectionManager& getConnectionManager() { return connectionManager; }
    AttachedDevice& getDevice(int listSlot, unsigned deviceIndex);
    int getDeviceDownloadState(int listSlot, unsigned deviceIndex);
    std::vector<std::string> getDownloadedFilePaths(int listSlot, unsigned deviceIndex);
    // What the writer wrote into each of those files, in the same order.
    std::vector<std::optional<ContentDigest>> getDownloadedFileDigests(int listSlot, unsigned deviceIndex);
    // The caller stores the vectors and empties them.
    DeviceLogRecords& getLogRecords() { return logRecords; }

private:
    using Completion = void (KivUsbManager::*)();

    void startJob(const char* startLine, std::function<void()> body);
    bool checkJob(const char* completionLine, Completion completion);
    // Whether the download folder exists, creating it (one level) when it does not.
    bool prepareDownloadFolder() const;
    bool motiDockConnected() const;

    void collectConnectionResults();
    void collectDownloadResults();
    void collectProgrammingResults();

    static std::string withTrailingSeparator(const std::string& folder);

    const JobBodies jobBodies;
    std::string downloadFolder = "./";
    std::string deviceLogFolder = "./";
    bool jobRunning = false;
    std::uint64_t jobNumber = 0;
    std::future<void> jobFuture;
    ConnectionManager connectionManager;
    DownloadManager downloadManager;
    ProgrammingManager programmingManager;
    DeviceLogRecords logRecords;
};

}  // namespace kiv
