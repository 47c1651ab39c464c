#pragma once
// Downloads the recording of every connected logger at once: one loop puts each logger whose
// recording is due into download mode, takes every complete 256-byte sector waiting in each
// logger's receive queue, and writes the file of every recording that has arrived whole.
// The GUI thread follows the progress through getDownloadProgressPercent and the devices'
// download states while the job runs.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/ftdi/Ftdi.h"

namespace kiv {

class AttachedDevice;
class ConnectionManager;

class DownloadManager {
public:
    static constexpr std::chrono::seconds kDataTimeout{30};

    // The job body. `folder` ends in a separator; results are left in the devices.
    void downloadAllDatxFiles(ConnectionManager& manager, const std::string& folder);

    // Percent 0-100 of the whole download of the device at (listSlot, deviceIndex). Throws
    // ConnectionManager::InvalidDeviceIndex for an index past the list.
    static unsigned getDownloadProgressPercent(ConnectionManager& manager, int listSlot, unsigned deviceIndex);

    // Seen by the completion check of every round; set it to cancel the recordings in progress.
    // Atomic: the user interface thread sets it while the job thread reads it.
    std::atomic<bool> cancelRequested = false;

private:
    void prepareDevices(ConnectionManager& manager);
    void downloadLoop(ConnectionManager& manager, const std::string& folder);
    // Takes the waiting sectors of every device, one device after the other.
    void getDataChunk(ConnectionManager& manager);
    void readDataChunk(AttachedDevice& device);
    void checkTimeout(AttachedDevice& device, std::chrono::steady_clock::time_point now);
    void checkCurrentRecordingComplete(AttachedDevice& device, const std::string& folder);
    void writeCompletedRecording(AttachedDevice& device, const std::string& folder);
    // Whether the recording's sectors, all received, may be written: they hold together, or a
    // second read agrees with the first. Starts that second read when it is due; the
    // recording then stays in progress.
    bool sectorsHoldTogether(AttachedDevice& device, unsigned recording);
    // Sets the first read aside and asks the logger for the recording's sectors again.
    static bool readAgain(AttachedDevice& device, unsigned recording);
    static void failRecording(AttachedDevice& device, unsigned recording);
    // Bytes waiting after the last sector of a recording, counted once the line has settled.
    static std::uint32_t bytesAfterLastSector(FT_HANDLE handle);
    static bool allSectorsReceived(AttachedDevice& device, unsigned recording);
    static bool allRecordingsDone(ConnectionManager& manager);
};

}  // namespace kiv
