/*
 * Talks to LapTAC loggers in two stages, over command bytes and short replies. The
 * recording-information stage sets up each device's recording entry, fetches the stop sector and
 * then sets the clock; both exchanges send a command, poll for the replies and try up to three
 * times. The devices' own flags (responseReceived, recordingInfoRead, connectionFailed) record
 * progress and decide which logger is asked again. The stop sector kept in header 0 later goes
 * back to the logger as the end of the download request. The download stage switches a port to its
 * download settings only after the whole request is out.
 */
#include "connect/DataSources/AttachedDeviceList_LapTACs.h"

#include <vector>

#include "base/Log.h"
#include "connect/DataSources/AttachedDevice_LapTAC.h"
#include "connect/DataSources/Connection/KivConnectUtilities.h"
#include "connect/DataSources/Connection/SectorStreamRequest.h"
#include "connect/DataSources/Connection/SerialPrimitives.h"
#include "connect/DataSources/ConnectionManager.h"
#include "connect/DataSources/DeviceDownloadState.h"
#include "connect/DataSources/RecordingInfo_LapTAC.h"
#include "core/parse/DatxHeader.h"

namespace kiv {

namespace {
constexpr int kAttempts = 3;
constexpr int kStopSectorTimeoutSeconds = 60;
constexpr int kSetTimeTimeoutSeconds = 10;
constexpr int kPollPeriodMs = 50;
constexpr std::uint8_t kErased = 0xFF;
// The year byte counts from 1980, taken modulo 256 as the logger does.
constexpr int kYearByteBias = 68;
constexpr int kBeforeRequestMs = 1000;
constexpr int kBetweenRequestBytesMs = 200;
// Sector numbers travel as 24 bits, low byte first, in the stop sector reply as well as in the
// download request.
constexpr int kSectorNumberBytes = 3;

// Packs 0 to 99 as two decimal digits, one per nibble: 47 gives 4 * 16 + 7 = 0x47.
std::uint8_t bcd(int value)
{
    return static_cast<std::uint8_t>((value / 10) * 16 + value % 10);
}

// A success status is not enough, the count must be one as well. Stage 4 ignores the result: a
// lost command shows up as a missing reply and is sent again by the next attempt.
bool writeOne(FT_HANDLE handle, std::uint8_t byte)
{
    std::uint32_t written = 0;
    return FT_Write(handle, &byte, 1, &written) == FT_OK && written == 1;
}

// Selects the devices for both the send loop and the poll, so a retry reaches only loggers that
// have not answered. A device whose responseReceived is already set on entry is not asked at all.
bool awaitingStopSector(AttachedDevice& d)
{
    return !d.connectionFailed && d.getDeviceInfoRead() && !d.responseReceived;
}

// Same role for the clock exchange, with recordingInfoRead as the mark of a finished device.
bool awaitingTime(AttachedDevice& d)
{
    return !d.connectionFailed && d.getDeviceInfoRead() && !d.getRecordingInfoRead();
}

void purge(AttachedDevice& d)
{
    FT_Purge(d.getFtdiHandle(), FT_PURGE_RX | FT_PURGE_TX);
}
}  // namespace

AttachedDeviceList_LapTACs::AttachedDeviceList_LapTACs() : AttachedDeviceList(KIV_DEVICE_LAPTAC) {}

std::unique_ptr<AttachedDevice> AttachedDeviceList_LapTACs::createDevice()
{
    // Looked up on the first call and reused for every later device.
    static const FamilyHeader kFamily = familyHeader(KIV_DEVICE_LAPTAC);
    return makeDevice<AttachedDevice_LapTAC, RecordingInfo_LapTAC>(kFamily);
}

void AttachedDeviceList_LapTACs::readRecordingInformationFromDevices(bool& cancelRequested)
{
    if (devices.empty() || manager == nullptr)
        return;
    // The reply check stores a stop sector only where a recording entry exists, so the entries are
    // set up before any logger is asked.
    for (auto& device : devices)
        device->getRecordingInfo().setup(device->getHeader());
    readRecordingStartAndStopSectors(cancelRequested);
    // A cancel during the sector read leaves the clocks alone and recordingInfoRead unchanged.
    if (!cancelRequested)
        setDeviceTime(cancelRequested);
}

void AttachedDeviceList_LapTACs::readRecordingStartAndStopSectors(bool& cancelRequested)
{
    bool timedOut = false;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        for (auto& device : devices) {
            if (!awaitingStopSector(*device))
                continue;
            // A reply cut short in the attempt before must not become the start of this one.
            if (attempt > 0)
                FT_Purge(device->getFtdiHandle(), FT_PURGE_RX);
            writeOne(device->getFtdiHandle(), kReadStopSector);
        }
        KivConnectUtilities::waitForDevicesOfType(
            *manager, KIV_DEVICE_LAPTAC, kStopSectorTimeoutSeconds, kPollPeriodMs, &timedOut, &cancelRequested,
            awaitingStopSector,
            [this](AttachedDevice& d) { return checkInfoResponse_GetRecordingStartAndStopSectors(d); });
        if (!timedOut)
            break;
    }
    // Reached with timedOut set only when the last attempt ran out too, as the first complete
    // round leaves the loop.
    if (timedOut)
        for (auto& device : devices)
            if (!device->responseReceived) {
                device->connectionFailed = true;
                KIVLOG(WARNING) << "Device " << device->getSerialNumber()
                                << " timed out on reading start and stop sectors";
            }
    // The mark served this exchange only. The purge drops late reply bytes, which the clock
    // exchange would otherwise take for its one-byte acknowledgement.
    for (auto& device : devices) {
        device->responseReceived = false;
        purge(*device);
    }
}

// Called repeatedly by the poll. Without exactly three bytes it reports no answer yet; a device
// without recordings still counts as answered, so it is neither asked again nor failed.
bool AttachedDeviceList_LapTACs::checkInfoResponse_GetRecordingStartAndStopSectors(AttachedDevice& device)
{
    std::array<std::uint8_t, kStopSectorReplyBytes> r{};
    if (readQueuedBytes(device.getFtdiHandle(), r.data(), kStopSectorReplyBytes) != kStopSectorReplyBytes)
        return false;
    RecordingInfo& info = device.getRecordingInfo();
    if (info.getNumRecordings() > 0) {
        DatxHeader& header = info.getHeader(0);
        header.startSector = 0;
        // Three erased bytes mean that no stop sector was ever stored. Without this test they
        // would read as sector 16777215.
        if (r[0] == kErased && r[1] == kErased && r[2] == kErased) {
            device.setMemoryEmpty(true);
            header.stopSector = 0;
        } else {
            // Low byte first: 0x10 0x02 0x00 gives 16 + 2 * 256 = 528.
            header.stopSector = r[0] + 256u * r[1] + 65536u * r[2];
            KIVLOG(INFO) << "Stop sector for " << device.getSerialNumber() << ":" << header.stopSector;
        }
    }
    device.responseReceived = true;
    return true;
}

// The command byte only announces the new time. The seven time bytes follow from the reply check,
// once the logger has acknowledged.
void AttachedDeviceList_LapTACs::setDeviceTime(bool& cancelRequested)
{
    bool timedOut = false;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        for (auto& device : devices)
            if (awaitingTime(*device))
                writeOne(device->getFtdiHandle(), kSetDeviceTime);
        KivConnectUtilities::waitForDevicesOfType(
            *manager, KIV_DEVICE_LAPTAC, kSetTimeTimeoutSeconds, kPollPeriodMs, &timedOut, &cancelRequested,
            awaitingTime, [this](AttachedDevice& d) { return checkInfoResponse_SetDeviceTime(d); });
        if (!timedOut)
            break;
    }
    if (timedOut)
        for (auto& device : devices)
            if (!device->getRecordingInfoRead()) {
                device->connectionFailed = true;
                KIVLOG(WARNING) << "Device " << device->getSerialNumber() << " timed out on setting device time";
            }
    for (auto& device : devices)
        purge(*device);
}

bool AttachedDeviceList_LapTACs::checkInfoResponse_SetDeviceTime(AttachedDevice& device)
{
    FT_HANDLE handle = device.getFtdiHandle();
    std::uint8_t ack = 0;
    // Any single byte counts as the acknowledgement; its value is not looked at.
    if (readQueuedBytes(handle, &ack, 1) != 1)
        return false;
    // The time is taken after the acknowledgement, so neither a slow logger nor a retry gets an
    // outdated one.
    DateTime now;
    now.setToNow();
    KIVLOG(INFO) << device.getSerialNumber() << ": setting time to " << now.day << "/" << now.month << "/"
                 << now.year << " " << now.hour << ":" << now.minute << ":" << now.second;
    bool result = true;
    // The write stands before the &&, so the remaining bytes still go out after a failed one while
    // the failure is kept. A false result leaves recordingInfoRead unset, and the device stays
    // among those waiting.
    for (std::uint8_t byte : encodeDeviceTime(now))
        result = writeCommandByte(handle, byte) == 1 && result;
    device.setRecordingInfoRead(result);
    return result;
}

std::array<std::uint8_t, AttachedDeviceList_LapTACs::kTimeBytes>
AttachedDeviceList_LapTACs::encodeDeviceTime(const DateTime& time)
{
    // For the year 2024, (2024 + 68) % 256 = 44 is sent as 0x44. The weekday goes out as a plain
    // number.
    return {bcd(time.second),
            bcd(time.minute),
            bcd(time.hour),
            bcd(time.day),
            bcd(time.month),
            bcd((time.year + kYearByteBias) % 256),
            static_cast<std::uint8_t>(time.dayOfWeek() + 1)};
}

// Selects the due devices, then takes them through the request together, so the pauses are spent
// once per step and not once per logger.
void AttachedDeviceList_LapTACs::setupNextRecordingsForDownload()
{
    // A failed device gets no further request bytes or port settings but keeps its place, so that
    // an index means the same device in `selected` and `requests`.
    struct Selected {
        AttachedDevice* device;
        bool failed;
    };
    std::vector<Selected> selected;
    for (auto& device : devices) {
        if (!device->hasRecordingToDownload())
            continue;
        const int state = device->getCurrentRecordingDownloadState();
        // A recording already running or ended without success is not started again here.
        if (state == DL_STATE_IN_PROGRESS || state == DL_STATE_FAILED || state == DL_STATE_CANCELLED
            || state == DL_STATE_FILE_CREATION_ERROR)
            continue;
        const RecordingInfo& info = device->getRecordingInfo();
        if (info.getNumRecordings() > 0 && !device->checkRecordingSectors(info.getHeader(0))) {
            KIVLOG(WARNING) << "Failed to setup device " << device->getSerialNumber() << " for download";
            device->setCurrentRecordingDownloadState(DL_STATE_FAILED);
            continue;
        }
        // Set before the request goes out; the last loop turns it into DL_STATE_FAILED for devices
        // that failed on the way.
        device->setCurrentRecordingDownloadState(DL_STATE_IN_PROGRESS);
        selected.push_back({device.get(), false});
    }
    if (selected.empty())
        return;

    // Old bytes are dropped and DTR is lowered for the whole request. It is raised again only when
    // the port is ready for the sector stream.
    for (Selected& s : selected) {
        purge(*s.device);
        FT_ClrDtr(s.device->getFtdiHandle());
    }
    sleepMs(kBeforeRequestMs);
    for (Selected& s : selected)
        s.failed = !writeOne(s.device->getFtdiHandle(), SectorStreamRequest::kCommand);
    sleepMs(kBetweenRequestBytesMs);

    // The sectors go out byte by byte to every logger at once, one pause after each round
    // (the logger needs it after every byte but the first).
    std::vector<std::array<std::uint8_t, 2 * kSectorNumberBytes>> requests;
    for (Selected& s : selected) {
        const RecordingInfo& info = s.device->getRecordingInfo();
        const std::uint32_t start = info.getNumRecordings() > 0 ? info.getHeader(0).startSector : 0;
        const std::uint32_t stop = info.getNumRecordings() > 0 ? info.getHeader(0).stopSector : 0;
        // A device without recordings fails here but still gets a row of zeros, which keeps the
        // two vectors in step.
        s.failed = s.failed || info.getNumRecordings() == 0;
        // Start 0 and stop 528 become 0, 0, 0, 0x10, 0x02, 0x00.
        requests.push_back({static_cast<std::uint8_t>(start), static_cast<std::uint8_t>(start >> 8),
                            static_cast<std::uint8_t>(start >> 16), static_cast<std::uint8_t>(stop),
                            static_cast<std::uint8_t>(stop >> 8), static_cast<std::uint8_t>(stop >> 16)});
    }
    for (std::size_t b = 0; b < 2 * kSectorNumberBytes; ++b) {
        for (std::size_t i = 0; i < selected.size(); ++i) {
            if (selected[i].failed)
                continue;
            if (writeCommandByte(selected[i].device->getFtdiHandle(), requests[i][b]) != 1)
                selected[i].failed = true;
        }
        if (b > 0)
            sleepMs(kBetweenRequestBytesMs);
    }

    // The request has to be out completely before the baud rate changes, since its bytes go at the
    // earlier rate. The purge comes first, so that nothing received before the switch is taken for
    // sector data.
    for (Selected& s : selected) {
        if (s.failed)
            continue;
        FT_HANDLE handle = s.device->getFtdiHandle();
        FT_Purge(handle, FT_PURGE_RX | FT_PURGE_TX);
        FT_SetBaudRate(handle, SectorStreamRequest::kDownloadBaudRate);
        FT_SetLatencyTimer(handle, SectorStreamRequest::kDownloadLatencyMs);
        FT_SetDtr(handle);
        FT_SetFlowControl(handle, FT_FLOW_DTR_DSR, SectorStreamRequest::kXon, SectorStreamRequest::kXoff);
    }
    for (Selected& s : selected) {
        if (!s.failed)
            continue;
        KIVLOG(WARNING) << "Failed to setup device " << s.device->getSerialNumber() << " for download";
        s.device->setCurrentRecordingDownloadState(DL_STATE_FAILED);
    }
}

}  // namespace kiv
