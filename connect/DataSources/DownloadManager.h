#pragma once
// Downloads the recording of every connected logger at once: one loop puts each logger whose
// recording is due into download mode, takes every complete 256-byte sector waiting in each
// logger's receive queue, and writes the file of every recording that has arrived whole.
// The GUI thread follows the progress through getDownloadProgressPercent and the devices'
// download states while the job runs.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <set>
#include <string>

#include "platform/ftdi/Ftdi.h"

namespace kiv {

class AttachedDevice;
class ConnectionManager;
class KnownRecordings;
class RecordingInfo;

class DownloadManager {
public:
    static constexpr std::chrono::seconds kDataTimeout{30};

    // The job body. `folder` ends in a separator; results are left in the devices.
    void downloadAllDatxFiles(ConnectionManager& manager, const std::string& folder);
    // The body of the job after one that left recordings waiting to be read again
    // (leaveReadsAgainToNextJob): reads them to their end. No other logger is touched. A cancel of
    // the download before holds for this one too, which then cancels them at once.
    void readLeftRecordingsAgain(ConnectionManager& manager, const std::string& folder);
    // Whether the last job ended the download of `device`: the loggers it downloaded, but those it
    // left waiting to be read again.
    bool endedInLastJob(const AttachedDevice& device) const { return endedInLastJob_.contains(&device); }

    // Percent 0-100 of the whole download of the device at (listSlot, deviceIndex). Throws
    // ConnectionManager::InvalidDeviceIndex for an index past the list.
    static unsigned getDownloadProgressPercent(ConnectionManager& manager, int listSlot, unsigned deviceIndex);

    // Seen by the completion check of every round; set it to cancel the recordings in progress.
    // Atomic: the user interface thread sets it while the job thread reads it. Whoever starts a
    // download clears it first (KivUsbManager::startThread_DownloadAll), never the job itself,
    // so that no cancel is lost however early it comes.
    std::atomic<bool> cancelRequested = false;
    // Set by whoever sets each logger up once its download has ended, before the download starts:
    // the job then ends once every logger is done or only waits to be read again (a model that
    // takes no request for a while after it has streamed), and leaves those to
    // readLeftRecordingsAgain, so that the others' set-up waits for nobody's wait. One whose
    // request is due is read again within the job. Otherwise the job reads every recording to its
    // end.
    bool leaveReadsAgainToNextJob = false;

private:
    void prepareDevices(ConnectionManager& manager);
    // Rounds until no recording is in progress, but for those that wait to be read again when
    // `leavingReadsAgain`.
    void downloadLoop(ConnectionManager& manager, const std::string& folder, bool leavingReadsAgain);
    // Marks the recordings the job wrote as downloaded on their loggers, among those it served.
    void markDownloaded(ConnectionManager& manager);
    // Takes the waiting sectors of every device, one device after the other.
    void getDataChunk(ConnectionManager& manager);
    // Rests towards the time the first logger waiting to be read again is due, when every
    // logger still in progress is waiting.
    void restWhileEveryLoggerWaits(ConnectionManager& manager);
    void readDataChunk(AttachedDevice& device);
    void checkTimeout(AttachedDevice& device, std::chrono::steady_clock::time_point now);
    void checkCurrentRecordingComplete(AttachedDevice& device, const std::string& folder);
    void writeCompletedRecording(AttachedDevice& device, const std::string& folder);
    // Writes the file of a recording whose sectors are taken, and ends its download.
    void fileRecording(AttachedDevice& device, unsigned recording, const std::string& folder);
    // The logger is asked for its bad stop again once it takes requests again.
    static void scheduleStopAskedAgain(AttachedDevice& device);
    // Asks it when that is due and no other logger streams: the recording is filed when it tells
    // the same stop again, and failed, kept on the logger, when it does not.
    void askStopAgainWhenDue(AttachedDevice& device, const std::string& folder);
    // How long the logger's model takes no request after it has streamed.
    static int streamRecoverySeconds(const AttachedDevice& device);
    enum class SectorsVerdict { Write, ReadAgain, Fail };
    // What becomes of a recording whose sectors have all arrived: a first read is written when
    // its sectors hold together and agree with the logger's accounts, and read again when they
    // may not be the logger's. Read again, the recording is what two reads agree on
    // (RecordingInfo::keepSectorsTwoReadsAgreeOn), read once more while that is not every
    // sector, and failed after the third read. Logs why it is not written.
    static SectorsVerdict judgeSectors(AttachedDevice& device, unsigned recording);
    // Why the recording was read again, as the log says it.
    static std::string whyReadAgain(const RecordingInfo& info, unsigned recording);
    // Keeps the read just made for comparison and sets when the logger is asked for the
    // recording's sectors again; the recording stays in progress meanwhile.
    static void scheduleReadAgain(AttachedDevice& device, unsigned recording);
    // Asks the logger for the recording's sectors again once that is due (the round's part
    // for a logger that waits to be read again).
    static void requestReadAgainWhenDue(AttachedDevice& device, unsigned recording);
    static void failRecording(AttachedDevice& device, unsigned recording);
    // Whether the logger's port is still on the bus.
    static bool stillAttached(AttachedDevice& device);
    // Bytes waiting after the last sector of a recording, counted once the line has settled.
    static std::uint32_t bytesAfterLastSector(FT_HANDLE handle);
    // Takes the sector after the stop sector when it came among the `over` bytes waiting after
    // the recording's last; what is left over.
    static std::uint32_t takeTheLookPastTheStop(AttachedDevice& device, unsigned recording, std::uint32_t over);
    static bool allSectorsReceived(AttachedDevice& device, unsigned recording);
    static bool allRecordingsDone(ConnectionManager& manager, bool cancelled, bool leavingReadsAgain);

    // The loggers the running or last job serves, and those whose download it ended. Written by
    // the job; read once it has ended.
    std::set<const AttachedDevice*> served_;
    std::set<const AttachedDevice*> endedInLastJob_;
    // Whether a logger streams sectors this round.
    bool someoneStreams_ = false;
    // Where the recordings filed are noted, for the job under way.
    KnownRecordings* known_ = nullptr;
};

}  // namespace kiv
