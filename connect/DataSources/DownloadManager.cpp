#include "connect/DataSources/DownloadManager.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iomanip>
#include <optional>
#include <string>
#include <vector>

#include "base/Log.h"
#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadStopSectorAgainForBadStoppers.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadStopSectorForBadStoppers.h"
#include "connect/DataSources/Connection/CommandResponses/CR_SetFileDownloadedFlag.h"
#include "connect/DataSources/Connection/ConfirmedAsk.h"
#include "connect/DataSources/Connection/SectorStreamRequest.h"
#include "connect/DataSources/Connection/SerialPrimitives.h"
#include "connect/DataSources/ConnectionManager.h"
#include "connect/DataSources/DeviceDownloadState.h"
#include "connect/DataSources/KnownRecordings.h"
#include "connect/DataSources/RecordingInfo.h"
#include "core/parse/DatxFileParser.h"
#include "core/parse/LoggerModels.h"
#include "platform/clock/Clock.h"
#include "platform/ftdi/Ftdi.h"

namespace kiv {

namespace {
constexpr std::uint32_t kSectorBytes = RecordingInfo::kSectorBytes;
constexpr int kBeforeDownloadedFlagMs = 500;
constexpr int kAfterRecordingMs = 200;
constexpr int kAfterCancelMs = 50;
constexpr int kFullPercent = 100;
// Twice the download latency: a byte still in the driver after the last sector has surely
// come through by then.
constexpr int kStreamEndQuietMs = 2 * SectorStreamRequest::kDownloadLatencyMs;
constexpr int kStreamEndLooks = 5;
// The longest the loop rests at a time while every logger in progress waits to be read again.
constexpr std::chrono::milliseconds kWaitStep{200};
// A bad-stopped logger asked for its stop again is given the time the first search had.
constexpr ConfirmedAsk::Pace kStopAskedAgainPace{50, 120, 2};

double secondsBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

std::chrono::steady_clock::time_point clockNow()
{
    return std::chrono::time_point_cast<std::chrono::steady_clock::duration>(platform::now());
}

// The last sector the download takes of `header`'s recording.
std::uint32_t lastSectorTaken(int deviceCode, const DatxHeader& header)
{
    const std::uint32_t start = header.startSector;
    const std::uint32_t stop = header.stopSector;
    // Some models send one sector fewer than their stop sector says.
    const LoggerModel* model = LoggerModels::find(deviceCode);
    if (model && model->shortStop && stop - start > 1)
        return stop - 1;
    return stop;
}

int sectorPercent(std::uint32_t sector, std::uint32_t start, std::uint32_t stop)
{
    if (stop == start)
        return kFullPercent;
    const float percent = static_cast<float>(sector - start) * 100.0f / static_cast<float>(stop - start);
    return static_cast<int>(std::lround(std::min(100.0f, percent)));
}

// Whether the file on disk holds every byte the recording should have produced.
bool writtenCompletely(const std::string& folder, const std::string& name, std::uint32_t expectedSize)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(std::filesystem::path(folder + name + ".datx"), ec);
    return !ec && size == expectedSize;
}
}  // namespace

void DownloadManager::downloadAllDatxFiles(ConnectionManager& manager, const std::string& folder)
{
    KIVLOG(INFO) << "Downloading files to folder: " << folder;
    known_ = &manager.knownRecordings();
    served_.clear();
    endedInLastJob_.clear();
    manager.forEachDevice([this](AttachedDevice& device) { served_.insert(&device); });
    prepareDevices(manager);
    downloadLoop(manager, folder, leaveReadsAgainToNextJob);
    markDownloaded(manager);
}

void DownloadManager::readLeftRecordingsAgain(ConnectionManager& manager, const std::string& folder)
{
    known_ = &manager.knownRecordings();
    served_.clear();
    endedInLastJob_.clear();
    manager.forEachDevice([this](AttachedDevice& device) {
        if (device.waitsToBeReadAgain())
            served_.insert(&device);
    });
    KIVLOG(INFO) << "Reading " << served_.size() << " recording(s) again into folder: " << folder;
    downloadLoop(manager, folder, false);
    markDownloaded(manager);
}

void DownloadManager::markDownloaded(ConnectionManager& manager)
{
    for (const AttachedDevice* device : served_) {
        if (!device->waitsToBeReadAgain())
            endedInLastJob_.insert(device);
    }
    sleepMs(kBeforeDownloadedFlagMs);
    // Only loggers whose file was written get the downloaded mark.
    CR_SetFileDownloadedFlag downloadedFlag;
    downloadedFlag.among = [this](const AttachedDevice& device) { return endedInLastJob_.contains(&device); };
    downloadedFlag.run(manager, false);
}

unsigned DownloadManager::getDownloadProgressPercent(ConnectionManager& manager, int listSlot, unsigned deviceIndex)
{
    AttachedDevice& device = manager.getDevice(listSlot, deviceIndex);
    const auto recordings = static_cast<unsigned>(device.getRecordingInfo().getNumRecordings());
    if (recordings < 2)
        return static_cast<unsigned>(device.getRecordingDownloadPercent(0));
    if (!device.hasRecordingToDownload())
        return kFullPercent;
    const unsigned current = device.getCurrentRecording();
    const unsigned share = kFullPercent / recordings;
    const float done = static_cast<float>(device.getRecordingDownloadPercent(current)) / 100.0f
        * static_cast<float>(share);
    return static_cast<unsigned>(std::floor(done)) + current * share;
}

void DownloadManager::prepareDevices(ConnectionManager& manager)
{
    const auto now = clockNow();
    manager.forEachDevice([now](AttachedDevice& device) {
        device.startOnEmptyLine();
        if (device.owedReplyBytes() > 0)
            KIVLOG(INFO) << "Device " << device.getSerialNumber() << ": its download waits for "
                         << device.owedReplyBytes() << " reply bytes asked for before";
        device.prepareRecordingDownloads();
        RecordingInfo& info = device.getRecordingInfo();
        for (unsigned i = 0; i < info.getNumRecordings(); ++i)
            info.startDownload(i);
        device.lastDataTime = now;
        device.requestDueAt.reset();
    });
}

void DownloadManager::downloadLoop(ConnectionManager& manager, const std::string& folder, bool leavingReadsAgain)
{
    // No pause between rounds: at the download speed sectors arrive faster than one a
    // millisecond, and the driver's buffer holds the bursts.
    for (;;) {
        manager.forEachList([](AttachedDeviceList& list) { list.setupNextRecordingsForDownload(); });
        someoneStreams_ = false;
        manager.forEachDevice([this](AttachedDevice& device) {
            someoneStreams_ |= device.hasRecordingToDownload()
                && device.getCurrentRecordingDownloadState() == DL_STATE_IN_PROGRESS && !device.requestDueAt
                && !allSectorsReceived(device, device.getCurrentRecording());
        });
        getDataChunk(manager);
        manager.forEachDevice([this, &folder](AttachedDevice& device) { checkCurrentRecordingComplete(device, folder); });
        if (allRecordingsDone(manager, cancelRequested, leavingReadsAgain))
            return;
        restWhileEveryLoggerWaits(manager);
    }
}

void DownloadManager::restWhileEveryLoggerWaits(ConnectionManager& manager)
{
    // A logger waiting to be read again takes no request before its time. While another
    // streams, the loop goes on without a pause for that one's sake; when every logger still
    // in progress is waiting, nobody is held up by a rest until the first of them is due, and
    // the loop does not spin on the line for the whole wait.
    std::optional<platform::Clock::time_point> firstDue;
    bool busy = false;
    manager.forEachDevice([&](AttachedDevice& device) {
        if (!device.hasRecordingToDownload())
            return;
        const int state = device.getCurrentRecordingDownloadState();
        if (state != DL_STATE_IN_PROGRESS && state != DL_STATE_NONE)
            return;
        // One not yet asked waits for the replies it owes from before: they may come at any
        // moment, or are taken as lost by then.
        std::optional<platform::Clock::time_point> due = device.requestDueAt;
        if (state == DL_STATE_NONE)
            due = device.owedReplyBytes() > 0 && !device.streamNeedNotWaitForItsLine()
                ? std::optional(device.lineSquareBy())
                : std::nullopt;
        if (!due) {
            busy = true;
            return;
        }
        if (!firstDue || *due < *firstDue)
            firstDue = due;
    });
    if (busy || !firstDue)
        return;
    // In steps as short as the user interface's polls, so that a cancel or a logger pulled out
    // is seen as soon as while it streams.
    const auto wait = std::min<platform::Clock::duration>(*firstDue - clockNow(), kWaitStep);
    if (wait > platform::Clock::duration::zero())
        platform::sleepFor(wait);
}

bool DownloadManager::stillAttached(AttachedDevice& device)
{
    std::uint32_t queued = 0;
    std::uint32_t devices = 0;
    return FT_GetQueueStatus(device.getFtdiHandle(), &queued) == FT_OK
        && FT_ListDevices(&devices, nullptr, FT_LIST_NUMBER_ONLY) == FT_OK && devices != 0;
}

void DownloadManager::getDataChunk(ConnectionManager& manager)
{
    manager.forEachDevice([this](AttachedDevice& device) { readDataChunk(device); });
}

void DownloadManager::readDataChunk(AttachedDevice& device)
{
    if (!device.hasRecordingToDownload() || device.getCurrentRecordingDownloadState() != DL_STATE_IN_PROGRESS)
        return;
    const unsigned current = device.getCurrentRecording();
    if (device.requestDueAt) {
        // Looked after as one that streams: a cancel is left to the completion check, before
        // the logger is asked for anything; one that has gone is not waited for.
        if (cancelRequested)
            return;
        if (!stillAttached(device)) {
            KIVLOG(WARNING) << "Device " << device.getSerialNumber()
                            << ": unplugged while it waited to be read again; download failed";
            AttachedDevice::restoreDefaultPortSettings(device.getFtdiHandle());
            failRecording(device, current);
            return;
        }
        // One that waits to be asked for its stop again is asked at the completion check.
        if (!device.badStopToBeToldAgain)
            requestReadAgainWhenDue(device, current);
        return;
    }
    if (allSectorsReceived(device, current))
        return;
    const auto now = clockNow();
    FT_HANDLE handle = device.getFtdiHandle();
    std::uint32_t queued = 0;
    if (FT_GetQueueStatus(handle, &queued) != FT_OK) {
        if (device.readErrorLogArmed)
            KIVLOG(WARNING) << "Device " << device.getSerialNumber() << ": queue status error";
        device.readErrorLogArmed = false;
        checkTimeout(device, now);
        return;
    }
    if (queued < kSectorBytes) {
        checkTimeout(device, now);
        return;
    }
    std::array<std::uint8_t, kSectorBytes> sector{};
    std::uint32_t read = 0;
    if (FT_Read(handle, sector.data(), kSectorBytes, &read) != FT_OK)
        read = 0;
    if (read < kSectorBytes) {
        if (device.readErrorLogArmed)
            KIVLOG(WARNING) << "Device " << device.getSerialNumber() << ": couldn't read byte buffer, read " << read;
        device.readErrorLogArmed = false;
        checkTimeout(device, now);
        return;
    }

    RecordingInfo& info = device.getRecordingInfo();
    const DatxHeader& header = info.getHeader(current);
    std::uint32_t& next = device.nextSectors.at(current);
    info.storeSector(current, RecordingInfo::Sector(sector));
    device.setRecordingDownloadPercent(current, sectorPercent(next, header.startSector, header.stopSector));
    ++next;
    // The recording stays in progress until its file is written: only then is it a success.
    if (allSectorsReceived(device, current))
        device.setRecordingDownloadPercent(current, kFullPercent);
    device.lastDataTime = now;
    device.readErrorLogArmed = true;
}

void DownloadManager::checkTimeout(AttachedDevice& device, std::chrono::steady_clock::time_point now)
{
    const double elapsed = secondsBetween(device.lastDataTime, now);
    std::uint32_t devices = 0;
    const bool listed = FT_ListDevices(&devices, nullptr, FT_LIST_NUMBER_ONLY) == FT_OK;
    if (listed && devices != 0 && elapsed <= static_cast<double>(kDataTimeout.count()))
        return;
    // To the millisecond, however long the wait: the stream's default six significant digits
    // would print 30.00004 as "30" and round the fraction away from longer waits.
    KIVLOG(WARNING) << "Device " << device.getSerialNumber() << ": data timeout during download, " << std::fixed
                    << std::setprecision(3) << elapsed;
    AttachedDevice::restoreDefaultPortSettings(device.getFtdiHandle());
    device.setCurrentRecordingDownloadState(DL_STATE_FAILED);
    // Reads kept for comparison are of no use any more.
    device.getRecordingInfo().dropKeptReads(device.getCurrentRecording());
    device.advanceToNextRecording();
}

void DownloadManager::checkCurrentRecordingComplete(AttachedDevice& device, const std::string& folder)
{
    if (!device.hasRecordingToDownload() || device.getCurrentRecordingDownloadState() != DL_STATE_IN_PROGRESS)
        return;
    if (device.badStopToBeToldAgain && !cancelRequested) {
        askStopAgainWhenDue(device, folder);
        return;
    }
    if (allSectorsReceived(device, device.getCurrentRecording()) && !device.badStopToBeToldAgain) {
        writeCompletedRecording(device, folder);
        return;
    }
    if (!cancelRequested)
        return;
    device.badStopToBeToldAgain = false;
    if (device.requestDueAt) {
        KIVLOG(INFO) << "Device " << device.getSerialNumber() << ": download cancelled while it waited to be read again";
        device.requestDueAt.reset();
    }
    // Reads kept for comparison, also while a later one streams, are of no use any more.
    device.getRecordingInfo().dropKeptReads(device.getCurrentRecording());
    device.setCurrentRecordingDownloadState(DL_STATE_CANCELLED);
    FT_ClrDtr(device.getFtdiHandle());
    sleepMs(kAfterCancelMs);
    AttachedDevice::restoreDefaultPortSettings(device.getFtdiHandle());
}

void DownloadManager::writeCompletedRecording(AttachedDevice& device, const std::string& folder)
{
    const unsigned current = device.getCurrentRecording();
    RecordingInfo& info = device.getRecordingInfo();
    const std::uint32_t over = takeTheLookPastTheStop(device, current, bytesAfterLastSector(device.getFtdiHandle()));
    AttachedDevice::restoreDefaultPortSettings(device.getFtdiHandle());
    // A byte too many anywhere in the stream (noise, or the late tail of an earlier reply) moved
    // every sector after it by a byte and is left over after the last one. Whole sectors over
    // are a model sending its stop sector too; anything else means the sectors are not the
    // logger's: no file, no downloaded mark, and the logger keeps its recording.
    if (over % kSectorBytes != 0) {
        KIVLOG(WARNING) << "Device " << device.getSerialNumber() << ": the sectors do not hold together, " << over
                        << (over == 1 ? " byte" : " bytes") << " after the last one; download failed";
        failRecording(device, current);
        return;
    }
    switch (judgeSectors(device, current)) {
    case SectorsVerdict::ReadAgain:
        scheduleReadAgain(device, current);
        return;
    case SectorsVerdict::Fail:
        failRecording(device, current);
        return;
    case SectorsVerdict::Write:
        break;
    }
    // A bad-stopped logger's stop comes from one answer, which a garble repeated could have made:
    // with its memory written past that stop, the recording is filed only once it tells the same
    // stop again.
    if (device.badStopNextSector && *device.badStopNextSector == info.getHeader(current).stopSector + 1
        && info.writtenPastTheStop(current)) {
        scheduleStopAskedAgain(device);
        return;
    }
    fileRecording(device, current, folder);
}

void DownloadManager::fileRecording(AttachedDevice& device, unsigned current, const std::string& folder)
{
    RecordingInfo& info = device.getRecordingInfo();
    // The reads kept for comparison have done their work.
    info.dropKeptReads(current);
    info.dateDerivedStopByTheStream(current);
    bool written = info.writeRecordingToDatxFile(current, folder);
    if (written) {
        const std::vector<std::string> names = info.getDownloadedFilePaths();
        const std::vector<std::uint32_t> sizes = info.getDownloadedFileSizes();
        written = writtenCompletely(folder, names.back(), sizes.back());
    }
    if (written) {
        KIVLOG(INFO) << device.ftdiIndex << ": download successful";
        device.setCurrentRecordingDownloadState(DL_STATE_SUCCESSFUL);
        // What this computer filed, it can read as it was made when the logger comes back with it,
        // whatever a set-up begun elsewhere wrote meanwhile. The downloaded mark tells another
        // computer that such a note is kept here: without the note, the logger is not marked.
        device.markWithheld = known_ && device.getSerialNumber() != AttachedDevice::kNoSerialText
                              && !known_->remember(device.getSerialNumber(), info.getHeader(current));
        if (device.markWithheld)
            KIVLOG(WARNING) << "Device " << device.getSerialNumber()
                            << ": how its recording was made could not be noted; it is not marked downloaded";
    } else {
        KIVLOG(WARNING) << device.getSerialNumber() << ": failed to create file";
        device.setCurrentRecordingDownloadState(DL_STATE_FILE_CREATION_ERROR);
    }
    info.getRecording(current).getDataSection().clearData();
    device.advanceToNextRecording();
    sleepMs(kAfterRecordingMs);
}

std::string DownloadManager::whyReadAgain(const RecordingInfo& info, unsigned recording)
{
    const std::optional<std::uint32_t> outOfLine = info.keptReadOutOfLine(recording, 1);
    if (!outOfLine)
        return "its accounts of the recording disagree";
    return "the sectors do not hold together from sector "
        + std::to_string(info.getHeader(recording).startSector + *outOfLine) + " on";
}

DownloadManager::SectorsVerdict DownloadManager::judgeSectors(AttachedDevice& device, unsigned recording)
{
    // A byte lost in one place and another gained further on leave the stream's length right
    // while the sectors between are a byte off; their LED-flash counters then jump or go back.
    // A stream that holds together is still held to what the logger says of its recording.
    RecordingInfo& info = device.getRecordingInfo();
    const std::uint32_t firstSector = info.getHeader(recording).startSector;
    const std::string serial = device.getSerialNumber();
    const std::size_t read = info.readsKept(recording) + 1;
    if (read == 1) {
        if (const std::optional<std::uint32_t> outOfLine = info.firstSectorOutOfLine(recording)) {
            // A line that slipped once rarely slips the same way twice.
            KIVLOG(INFO) << "Device " << serial << ": the sectors do not hold together from sector "
                         << firstSector + *outOfLine << " on; reading the recording again";
            return SectorsVerdict::ReadAgain;
        }
        const std::optional<RecordingInfo::Disagreement> disagreement = info.accountsDisagree(recording);
        if (!disagreement)
            return SectorsVerdict::Write;
        if (disagreement->streamInDoubt) {
            KIVLOG(INFO) << "Device " << serial << ": its accounts of the recording disagree, "
                         << disagreement->accounts << "; reading the recording again";
            return SectorsVerdict::ReadAgain;
        }
        KIVLOG(WARNING) << "Device " << serial << ": its accounts of the recording disagree, "
                        << disagreement->accounts << "; download failed";
        return SectorsVerdict::Fail;
    }
    // Read again, the recording is what two reads agree on, sector by sector, or nothing.
    using Verdict = RecordingInfo::ReadsCompared::Verdict;
    const RecordingInfo::ReadsCompared compared = info.keepSectorsTwoReadsAgreeOn(recording);
    switch (compared.verdict) {
    case Verdict::NoTwoAgree:
        if (read < RecordingInfo::kMostReads) {
            KIVLOG(INFO) << "Device " << serial << ": two reads do not agree on sector "
                         << firstSector + compared.sector << "; reading the recording again";
            return SectorsVerdict::ReadAgain;
        }
        static_assert(RecordingInfo::kMostReads == 3, "the log names the reads made");
        KIVLOG(WARNING) << "Device " << serial << ": " << whyReadAgain(info, recording)
                        << ", and no two of three reads agree on sector " << firstSector + compared.sector
                        << "; download failed";
        return SectorsVerdict::Fail;
    case Verdict::SlippedAlike:
        KIVLOG(WARNING) << "Device " << serial << ": " << whyReadAgain(info, recording)
                        << ", and the sectors two reads agree on do not hold together from sector "
                        << firstSector + compared.sector << " on; download failed";
        return SectorsVerdict::Fail;
    case Verdict::Kept:
        break;
    }
    // The sectors two reads agree on are the logger's: they are kept when they agree with the
    // logger's accounts of the recording.
    const std::optional<RecordingInfo::Disagreement> disagreement = info.accountsDisagree(recording);
    if (!disagreement)
        return SectorsVerdict::Write;
    KIVLOG(WARNING) << "Device " << serial << ": its accounts of the recording disagree, " << disagreement->accounts
                    << ", on the sectors two reads agree on too; download failed";
    return SectorsVerdict::Fail;
}

void DownloadManager::scheduleReadAgain(AttachedDevice& device, unsigned recording)
{
    RecordingInfo& info = device.getRecordingInfo();
    info.keepReadForComparison(recording);
    device.nextSectors.at(recording) = info.getHeader(recording).startSector;
    device.setRecordingDownloadPercent(recording, 0);
    // Some models take no request for a while after they have streamed their sectors. That
    // wait is this logger's alone: the loop serves the others meanwhile.
    device.requestDueAt = clockNow() + std::chrono::seconds(streamRecoverySeconds(device));
}

void DownloadManager::requestReadAgainWhenDue(AttachedDevice& device, unsigned recording)
{
    if (clockNow() < *device.requestDueAt)
        return;
    device.requestDueAt.reset();
    if (device.setupForDownload(device.getFtdiHandle(), recording)) {
        // The data time-out counts from the request, not from the wait before it.
        device.lastDataTime = clockNow();
        device.readErrorLogArmed = true;
        return;
    }
    KIVLOG(WARNING) << "Device " << device.getSerialNumber() << ": "
                    << whyReadAgain(device.getRecordingInfo(), recording)
                    << ", and the recording could not be read again; download failed";
    failRecording(device, recording);
}

void DownloadManager::scheduleStopAskedAgain(AttachedDevice& device)
{
    KIVLOG(INFO) << "Device " << device.getSerialNumber() << ": bad stop: its memory is written past the stop it "
                 << "told; asking for its stop again";
    device.badStopToBeToldAgain = true;
    device.requestDueAt = clockNow() + std::chrono::seconds(streamRecoverySeconds(device));
}

void DownloadManager::askStopAgainWhenDue(AttachedDevice& device, const std::string& folder)
{
    // It is asked on its own line once it takes requests again, while no other logger streams: a
    // search of its memory may take long, and the others' sectors wait meanwhile.
    if (clockNow() < *device.requestDueAt || someoneStreams_)
        return;
    device.requestDueAt.reset();
    const unsigned current = device.getCurrentRecording();
    const ConfirmedAsk::Answer answer =
        ConfirmedAsk::ask(device, CR_ReadStopSectorForBadStoppers::kCommand, CR_ReadStopSectorForBadStoppers::kReplyBytes,
                          nullptr, kStopAskedAgainPace);
    const std::optional<std::uint32_t> told =
        answer.reply ? std::optional(CR_ReadStopSectorAgainForBadStoppers::nextSectorOf(*answer.reply)) : std::nullopt;
    if (!CR_ReadStopSectorAgainForBadStoppers::keepsItsWord(device, told)) {
        failRecording(device, current);
        return;
    }
    fileRecording(device, current, folder);
}

int DownloadManager::streamRecoverySeconds(const AttachedDevice& device)
{
    const LoggerModel* model = LoggerModels::find(device.getDeviceCode(), device.getDeviceType());
    return model ? std::max(model->streamRecoverySeconds, 0) : 0;
}

void DownloadManager::failRecording(AttachedDevice& device, unsigned recording)
{
    device.badStopToBeToldAgain = false;
    device.requestDueAt.reset();
    RecordingInfo& info = device.getRecordingInfo();
    device.setCurrentRecordingDownloadState(DL_STATE_FAILED);
    info.getRecording(recording).getDataSection().clearData();
    info.dropKeptReads(recording);
    device.advanceToNextRecording();
    sleepMs(kAfterRecordingMs);
}

std::uint32_t DownloadManager::takeTheLookPastTheStop(AttachedDevice& device, unsigned recording, std::uint32_t over)
{
    // The sector after the stop sector was asked for with the recording's: it has come when a
    // whole sector waits. A memory that ends at the stop sector sends nothing there, and the
    // recording is whole all the same.
    RecordingInfo& info = device.getRecordingInfo();
    if (!info.sectorPastTheStop(recording) || over < kSectorBytes)
        return over;
    std::array<std::uint8_t, kSectorBytes> sector{};
    std::uint32_t read = 0;
    if (FT_Read(device.getFtdiHandle(), sector.data(), kSectorBytes, &read) != FT_OK || read != kSectorBytes)
        return over - read;
    info.storeSectorPastTheStop(recording, RecordingInfo::Sector(sector));
    return over - kSectorBytes;
}

std::uint32_t DownloadManager::bytesAfterLastSector(FT_HANDLE handle)
{
    // The driver hands bytes over a latency period at a time: the count is taken once it has
    // stayed the same over a whole quiet period.
    std::uint32_t queued = queuedBytes(handle);
    for (int look = 0; look < kStreamEndLooks; ++look) {
        sleepMs(kStreamEndQuietMs);
        const std::uint32_t now = queuedBytes(handle);
        if (now == queued)
            break;
        queued = now;
    }
    return queued;
}

bool DownloadManager::allSectorsReceived(AttachedDevice& device, unsigned recording)
{
    if (recording >= device.nextSectors.size())
        return false;
    const DatxHeader& header = device.getRecordingInfo().getHeader(recording);
    return device.nextSectors[recording] > lastSectorTaken(device.getDeviceCode(), header);
}

bool DownloadManager::allRecordingsDone(ConnectionManager& manager, bool cancelled, bool leavingReadsAgain)
{
    // A device with several recordings moves on to its next one within the same job: a
    // later job would start again from its first recording and never reach the others.
    bool inProgress = false;
    std::vector<AttachedDevice*> leftToTheirLines;
    const auto now = clockNow();
    manager.forEachDevice([&](AttachedDevice& device) {
        // One whose request is due is asked in the next round: it has nothing to wait for.
        const bool leftWaiting = leavingReadsAgain && device.waitsToBeReadAgain() && *device.requestDueAt > now;
        if (!device.hasRecordingToDownload() || leftWaiting)
            return;
        const int state = device.getCurrentRecordingDownloadState();
        const bool waitsForItsLine = state == DL_STATE_NONE && device.owedReplyBytes() > 0 && !cancelled;
        if (waitsForItsLine && device.lineLeftToItself)
            leftToTheirLines.push_back(&device);
        else if (state == DL_STATE_IN_PROGRESS || (state == DL_STATE_NONE && device.getCurrentRecording() > 0)
                 || waitsForItsLine)
            inProgress = true;
    });
    if (inProgress)
        return false;
    // A logger whose line was left to itself so as not to hold up the others waits for it only
    // while they are busy: once they are done, a longer wait would hold up their next job. What
    // its line still awaits is given up on, and the logger is downloaded once its line is quiet.
    bool gaveUp = false;
    for (AttachedDevice* device : leftToTheirLines) {
        if (device->streamNeedNotWaitForItsLine()) {
            KIVLOG(WARNING) << "Device " << device->getSerialNumber()
                            << ": its stream was not asked for, and the others are done; not downloaded, please "
                               "try again";
            device->setCurrentRecordingDownloadState(DL_STATE_FAILED);
            continue;
        }
        KIVLOG(INFO) << "Device " << device->getSerialNumber() << ": the others are done; the "
                     << device->awaitedReplyBytes() << " reply bytes its line still awaits are given up on";
        device->giveUpOwedReplies();
        gaveUp = true;
    }
    return !gaveUp;
}

}  // namespace kiv
