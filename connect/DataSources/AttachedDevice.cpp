#include "connect/DataSources/AttachedDevice.h"

#include <algorithm>
#include <utility>

#include "base/Log.h"
#include "connect/DataSources/Connection/SectorStreamRequest.h"
#include "connect/DataSources/Connection/SerialPrimitives.h"
#include "connect/DataSources/DeviceDownloadState.h"
#include "connect/DataSources/RecordingInfo.h"
#include "connect/DataSources/RecordingInfo_Micro.h"
#include "core/parse/AccelSectionSettings.h"
#include "core/parse/DatxDataSection_Accelerometer.h"
#include "core/parse/LoggerModel.h"
#include "core/parse/LoggerModels.h"

namespace kiv {

namespace {
// Battery level thresholds in volts. The lowest one is deliberately not 2.16.
constexpr float kBatteryLevel1Volts = 2.1598f;
constexpr float kBatteryLevel2Volts = 3.6f;
constexpr float kBatteryLevel3Volts = 4.0f;

// An acceleration component the logger sends when it has no valid reading.
constexpr std::uint16_t kInvalidAccelComponent = 255;

constexpr std::uint32_t kDefaultBaudRate = 19200;
constexpr std::uint8_t kDefaultLatencyMs = 2;
constexpr std::uint8_t kXon = 0x11;
constexpr std::uint8_t kXoff = 0x13;
// The link carries no checksum: a byte still on its way from an earlier reply would land
// ahead of the first sector and move the whole stream by a byte. The stream is asked for only
// once the line has stayed quiet this long after the purge: as long as the battery test waits
// for a reply byte, and far more than a byte in the driver takes to come through (its latency
// of 2 ms plus half a millisecond on the wire).
constexpr int kQuietBeforeStreamMs = 50;
// The line is watched a millisecond at a time; a logger that keeps talking for this long does
// not get its stream set up.
constexpr int kQuietPollMs = 1;
constexpr int kMostPurgingMs = 500;

// Purges until the line stays quiet for kQuietBeforeStreamMs; false when it never does.
bool purgeToQuietLine(FT_HANDLE handle)
{
    FT_Purge(handle, FT_PURGE_RX | FT_PURGE_TX);
    int quietMs = 0;
    for (int watchedMs = 0; quietMs < kQuietBeforeStreamMs; watchedMs += kQuietPollMs) {
        if (watchedMs >= kMostPurgingMs)
            return false;
        sleepMs(kQuietPollMs);
        quietMs += kQuietPollMs;
        if (queuedBytes(handle) != 0) {
            FT_Purge(handle, FT_PURGE_RX | FT_PURGE_TX);
            quietMs = 0;
        }
    }
    return true;
}
}  // namespace

AttachedDevice::AttachedDevice() : recordingInfo_(std::make_unique<RecordingInfo_Micro>()) {}

AttachedDevice::~AttachedDevice()
{
    closeFtdiHandle();
}

bool AttachedDevice::getFtdiConnected() const
{
    std::lock_guard lock(stageFlagsMutex_);
    return ftdiConnected_;
}

void AttachedDevice::setFtdiConnected(bool value)
{
    std::lock_guard lock(stageFlagsMutex_);
    ftdiConnected_ = value;
}

bool AttachedDevice::getKivConnected() const
{
    std::lock_guard lock(stageFlagsMutex_);
    return kivConnected_;
}

void AttachedDevice::setKivConnected(bool value)
{
    std::lock_guard lock(stageFlagsMutex_);
    kivConnected_ = value;
}

bool AttachedDevice::getDeviceInfoRead() const
{
    std::lock_guard lock(stageFlagsMutex_);
    return deviceInfoRead_;
}

void AttachedDevice::setDeviceInfoRead(bool value)
{
    std::lock_guard lock(stageFlagsMutex_);
    deviceInfoRead_ = value;
}

bool AttachedDevice::getRecordingInfoRead() const
{
    std::lock_guard lock(stageFlagsMutex_);
    return recordingInfoRead_;
}

void AttachedDevice::setRecordingInfoRead(bool value)
{
    std::lock_guard lock(stageFlagsMutex_);
    recordingInfoRead_ = value;
}

bool AttachedDevice::isFullyConnected() const
{
    std::lock_guard lock(stageFlagsMutex_);
    return ftdiConnected_ && kivConnected_ && deviceInfoRead_ && recordingInfoRead_;
}

bool AttachedDevice::getActivelyRecording() const
{
    std::lock_guard lock(deviceInfoMutex_);
    return activelyRecording_;
}

void AttachedDevice::setActivelyRecording(bool value)
{
    std::lock_guard lock(deviceInfoMutex_);
    activelyRecording_ = value;
}

int AttachedDevice::getDeviceType() const
{
    std::lock_guard lock(deviceInfoMutex_);
    return header_.deviceType;
}

int AttachedDevice::getDeviceCode() const
{
    std::lock_guard lock(deviceInfoMutex_);
    return header_.deviceCode;
}

void AttachedDevice::setDeviceCode(int code)
{
    std::lock_guard lock(deviceInfoMutex_);
    header_.deviceCode = code;
}

int AttachedDevice::getFirmwareVersion() const
{
    std::lock_guard lock(deviceInfoMutex_);
    return header_.firmwareVersion;
}

void AttachedDevice::setSerialDigits(const std::array<std::uint8_t, 5>& digits)
{
    std::lock_guard lock(deviceInfoMutex_);
    header_.serialDigits = digits;
    header_.serialKnown = true;
}

std::array<std::uint8_t, 5> AttachedDevice::getSerialDigits() const
{
    std::lock_guard lock(deviceInfoMutex_);
    return header_.serialDigits;
}

std::string AttachedDevice::getSerialNumber() const
{
    std::lock_guard lock(deviceInfoMutex_);
    return header_.getSerialNumberString();
}

float AttachedDevice::getBatteryVoltage() const
{
    std::lock_guard lock(deviceInfoMutex_);
    return batteryVoltage_;
}

void AttachedDevice::setBatteryVoltage(float volts)
{
    std::lock_guard lock(deviceInfoMutex_);
    batteryVoltage_ = volts;
}

bool AttachedDevice::getMemoryEmpty() const
{
    std::lock_guard lock(deviceInfoMutex_);
    return recordingInfo_->memoryEmpty;
}

void AttachedDevice::setMemoryEmpty(bool value)
{
    std::lock_guard lock(deviceInfoMutex_);
    recordingInfo_->memoryEmpty = value;
}

bool AttachedDevice::getBadStop() const
{
    std::lock_guard lock(deviceInfoMutex_);
    return recordingInfo_->badStop;
}

void AttachedDevice::setBadStop(bool value)
{
    std::lock_guard lock(deviceInfoMutex_);
    recordingInfo_->badStop = value;
}

DatxHeader AttachedDevice::getHeader() const
{
    std::lock_guard lock(deviceInfoMutex_);
    return header_;
}

int AttachedDevice::getBatteryLevel() const
{
    return batteryLevelFromVoltage(getBatteryVoltage());
}

std::string AttachedDevice::getProductionCode() const
{
    std::lock_guard lock(deviceInfoMutex_);
    return header_.auxText1;
}

void AttachedDevice::setProductionCode(const std::string& text)
{
    std::lock_guard lock(deviceInfoMutex_);
    header_.auxText1 = text;
}

void AttachedDevice::setFileCode(const std::string& fileCode)
{
    std::lock_guard lock(deviceInfoMutex_);
    header_.fileCode = fileCode;
}

void AttachedDevice::setRecordingInfo(std::unique_ptr<RecordingInfo> info)
{
    std::lock_guard lock(deviceInfoMutex_);
    recordingInfo_ = std::move(info);
}

void AttachedDevice::closeFtdiHandle()
{
    if (ftdiHandle_ == nullptr)
        return;
    FT_Close(ftdiHandle_);
    ftdiHandle_ = nullptr;
    lineFailed_ = false;
}

void AttachedDevice::setLocationId(std::uint32_t location)
{
    locationId = location;
    hubPortGroup = static_cast<std::int32_t>((location >> 4) & 0xFF);
}

int AttachedDevice::getDownloadState() const
{
    std::lock_guard lock(downloadStateMutex_);
    return overallDownloadState(downloadStates_);
}

bool AttachedDevice::hasRecordingToDownload() const
{
    const std::size_t recordings = recordingInfo_->getNumRecordings();
    std::lock_guard lock(downloadStateMutex_);
    return currentRecording_ < recordings;
}

void AttachedDevice::advanceToNextRecording()
{
    std::lock_guard lock(downloadStateMutex_);
    ++currentRecording_;
}

AttachedDevice::Sampling AttachedDevice::currentSampling() const
{
    if (blockSampling)
        return *blockSampling;
    // Without a recording entry the header's defaults stand: 8 bits and the widest range.
    DatxHeader header;
    if (recordingInfo_->getNumRecordings() > 0)
        header = recordingInfo_->getHeader(0);
    return {header.bitResolution, header.rangeCode};
}

bool AttachedDevice::waitsToBeReadAgain() const
{
    return requestDueAt && hasRecordingToDownload() && getCurrentRecordingDownloadState() == DL_STATE_IN_PROGRESS;
}

int AttachedDevice::getCurrentRecordingDownloadState() const
{
    std::lock_guard lock(downloadStateMutex_);
    if (currentRecording_ >= downloadStates_.size())
        return DL_STATE_NONE;
    return downloadStates_[currentRecording_];
}

void AttachedDevice::setCurrentRecordingDownloadState(int state)
{
    std::lock_guard lock(downloadStateMutex_);
    if (currentRecording_ < downloadStates_.size())
        downloadStates_[currentRecording_] = state;
}

unsigned AttachedDevice::getCurrentRecording() const
{
    std::lock_guard lock(downloadStateMutex_);
    return currentRecording_;
}

int AttachedDevice::getRecordingDownloadPercent(unsigned index) const
{
    std::lock_guard lock(downloadProgressMutex_);
    if (index >= downloadPercents_.size())
        return 0;
    return downloadPercents_[index];
}

void AttachedDevice::setRecordingDownloadPercent(unsigned index, int percent)
{
    std::lock_guard lock(downloadProgressMutex_);
    if (index < downloadPercents_.size())
        downloadPercents_[index] = percent;
}

std::vector<int> AttachedDevice::getDownloadStates() const
{
    std::lock_guard lock(downloadStateMutex_);
    return downloadStates_;
}

void AttachedDevice::prepareRecordingDownloads()
{
    // The new lists are built first and swapped in under their own mutex, so that the GUI
    // thread never sees a half-built list.
    const bool ready = isFullyConnected() && !getMemoryEmpty();
    const std::size_t recordings = recordingInfo_->getNumRecordings();
    std::vector<int> states(recordings, ready ? DL_STATE_NONE : DL_STATE_IGNORE);
    std::vector<int> percents(recordings, 0);
    nextSectors.clear();
    for (std::size_t i = 0; i < recordings; ++i)
        nextSectors.push_back(recordingInfo_->getHeader(static_cast<unsigned>(i)).startSector);
    {
        std::lock_guard lock(downloadProgressMutex_);
        downloadPercents_ = std::move(percents);
    }
    std::lock_guard lock(downloadStateMutex_);
    downloadStates_ = std::move(states);
    currentRecording_ = 0;
}

void AttachedDevice::setCurrentAccelerations(std::uint16_t x, std::uint16_t y, std::uint16_t z)
{
    std::lock_guard lock(accelMutex_);
    accelCurrent_ = {x, y, z};
    if (x == kInvalidAccelComponent || y == kInvalidAccelComponent || z == kInvalidAccelComponent)
        accelCurrent_ = accelLastGood_;
    accelLastGood_ = accelCurrent_;
}

AccelTriple AttachedDevice::getAccelCurrent() const
{
    std::lock_guard lock(accelMutex_);
    return accelCurrent_;
}

AccelTriple AttachedDevice::getAccelLastGood() const
{
    std::lock_guard lock(accelMutex_);
    return accelLastGood_;
}

namespace {
// A programmed recording length counts blocks of this many samples.
constexpr std::uint64_t kSamplesPerLengthBlock = 64;
// Programmed lengths that set no end: the logger records until its memory is full.
constexpr std::uint32_t kNoLength = 0;
constexpr std::uint32_t kNoLengthErased = 0xFFFFFF;
// Room beyond the sectors the samples themselves fill, for the part-filled last sector and
// whatever else a logger writes among them: an eighth more, and some.
constexpr std::uint64_t kFillMarginDivisor = 8;
constexpr std::uint64_t kFillMarginSectors = 16;
// The widest samples a logger of these families writes.
constexpr int kWidestSampleBits = 10;
}  // namespace

std::optional<std::uint64_t> AttachedDevice::sectorsRecordingCanFill(const DatxHeader& header)
{
    if (header.setupDurationBlocks == kNoLength || header.setupDurationBlocks == kNoLengthErased)
        return std::nullopt;
    // Every sample takes a group of its own at the least (runs of alike samples take one group
    // for many), and a magnetometer group beside it where the two are interleaved.
    const AccelSectionSettings settings = DatxDataSection_Accelerometer::settingsFromHeader(header, {});
    std::uint64_t samplesPerSector = settings.dataBytesPerSector / settings.bytesPerSample();
    if (settings.interleavedMagnetometer)
        samplesPerSector /= 2;
    if (samplesPerSector == 0)
        return std::nullopt;
    // The length counts whole blocks; the samples of one more part block may follow them. A logger
    // with a magnetometer takes its samples at a rate of its own: a block of its rate byte's
    // periods may hold more of them.
    std::uint64_t samples = (std::uint64_t(header.setupDurationBlocks) + 1) * kSamplesPerLengthBlock;
    if (header.hasFeature(LoggerFeature::Magnetometer) && header.sampleRate > 0
        && header.sampleRate < DatxHeader::kMagnetometerSampleRate) {
        const auto rate = static_cast<std::uint64_t>(header.sampleRate);
        samples = (samples * DatxHeader::kMagnetometerSampleRate + rate - 1) / rate;
    }
    const std::uint64_t sectors = (samples + samplesPerSector - 1) / samplesPerSector;
    return sectors + sectors / kFillMarginDivisor + kFillMarginSectors;
}

bool AttachedDevice::checkRecordingSectors(const DatxHeader& header) const
{
    if (header.startSector > header.stopSector) {
        KIVLOG(WARNING) << "Device " << getSerialNumber() << ": sectors " << header.startSector << " to "
                        << header.stopSector << " run backwards";
        return false;
    }
    // A stop sector a garbled reply made: the download would bring erased memory for a recording.
    // The block that tells the sample width may be one a set-up that did not end wrote for the next
    // recording: the bound is the wider of what the recording can fill at its width and at ten bits.
    std::optional<std::uint64_t> fillable = sectorsRecordingCanFill(header);
    if (fillable && header.bitResolution != kWidestSampleBits) {
        DatxHeader widest = header;
        widest.bitResolution = kWidestSampleBits;
        if (const std::optional<std::uint64_t> wider = sectorsRecordingCanFill(widest))
            fillable = std::max(*fillable, *wider);
    }
    if (fillable && std::uint64_t(header.stopSector - header.startSector) + 1 > *fillable) {
        KIVLOG(WARNING) << "Device " << getSerialNumber() << ": sectors " << header.startSector << " to "
                        << header.stopSector << " are more than its recording can fill (" << *fillable
                        << " sectors at most)";
        return false;
    }
    return true;
}

void AttachedDevice::restoreDefaultPortSettings(FT_HANDLE handle)
{
    if (handle == nullptr)
        return;
    FT_SetBaudRate(handle, kDefaultBaudRate);
    FT_SetLatencyTimer(handle, kDefaultLatencyMs);
    FT_SetFlowControl(handle, FT_FLOW_NONE, kXon, kXoff);
    FT_Purge(handle, FT_PURGE_RX | FT_PURGE_TX);
}

void AttachedDevice::expectReplyBytes(std::uint32_t bytes)
{
    replyHeadSeenAt_.reset();
    owedReplyBytes_ += bytes;
    owedSince_ = platform::now();
    lastAskedAt_ = owedSince_;
}

void AttachedDevice::tookReplyBytes(std::uint32_t bytes)
{
    if (bytes == 0)
        return;
    // Which request a byte answers cannot be told; what is still to come is the same.
    const std::uint32_t owed = std::min(owedReplyBytes_, bytes);
    owedReplyBytes_ -= owed;
    givenUpBytes_ -= std::min(givenUpBytes_, bytes - owed);
    owedSince_ = platform::now();
}

std::uint32_t AttachedDevice::readReply(std::uint8_t* buffer, std::uint32_t n)
{
    std::uint32_t queued = 0;
    bool driverFailed = false;
    const std::uint32_t read = readQueuedBytes(getFtdiHandle(), buffer, n, &queued, &driverFailed);
    lineFailed_ = lineFailed_ || (driverFailed && hasOpenPort());
    if (queued < n) {
        if (queued == 0)
            lineSeenEmptyAt_ = platform::now();
        if (queued > 0) {
            replyShortAt_ = platform::now();
            if (!replyHeadSeenAt_)
                replyHeadSeenAt_ = replyShortAt_;
        }
        return 0;
    }
    if (read == 0)
        return 0;
    bytesBehindLastReply_ = queued - read;
    if (replyHeadSeenAt_) {
        // The end came after the last look that found the reply short, the head before the first:
        // at least that far apart, less the time the reply's bytes take on the line.
        const auto lag = replyShortAt_ - *replyHeadSeenAt_
                       - std::chrono::duration_cast<platform::Clock::duration>(kCommandByteOnTheLine * n);
        mostReplyEndLag_ = std::max(mostReplyEndLag_, lag);
    }
    replyHeadSeenAt_.reset();
    tookReplyBytes(read);
    return read;
}

std::uint32_t AttachedDevice::readReplyWaiting(std::uint8_t* buffer, std::uint32_t n)
{
    const std::uint32_t read = readReplyBytes(getFtdiHandle(), buffer, n);
    tookReplyBytes(read);
    return read;
}

std::uint32_t AttachedDevice::dropWaiting()
{
    replyHeadSeenAt_.reset();
    if (!hasOpenPort())
        return 0;
    if (owedReplyBytes() == 0) {
        FT_Purge(getFtdiHandle(), FT_PURGE_RX | FT_PURGE_TX);
        return 0;
    }
    // Read off rather than purged, so that every byte dropped is counted against what is owed: a
    // purge would also drop bytes on their way in that nobody could count.
    const std::uint32_t dropped = dropQueuedBytes(getFtdiHandle());
    tookReplyBytes(dropped);
    FT_Purge(getFtdiHandle(), FT_PURGE_TX);
    return dropped;
}

void AttachedDevice::giveUpOwedReplies()
{
    if (owedReplyBytes_ == 0)
        return;
    givenUpBytes_ += owedReplyBytes_;
    owedReplyBytes_ = 0;
    givenUpAskedAt_ = lastAskedAt_;
}

void AttachedDevice::forgoReplyBytes(std::uint32_t bytes)
{
    const std::uint32_t awaited = std::min(bytes, owedReplyBytes_);
    owedReplyBytes_ -= awaited;
    givenUpBytes_ -= std::min(bytes - awaited, givenUpBytes_);
}

bool AttachedDevice::repliesMayBeShifted()
{
    if (givenUpBytes_ > 0 && platform::now() >= shiftPossibleUntil()) {
        KIVLOG(INFO) << "Device " << getSerialNumber() << ": " << givenUpBytes_
                     << " reply bytes given up on did not come; taken as lost";
        givenUpBytes_ = 0;
    }
    return givenUpBytes_ > 0;
}

void AttachedDevice::bytesMayStillCome(std::uint32_t bytes)
{
    givenUpBytes_ += bytes;
    givenUpAskedAt_ = lastAskedAt_;
}

void AttachedDevice::replyProvesGivenUpBytesLost()
{
    givenUpBytes_ = 0;
}

bool AttachedDevice::settleOwedReplies()
{
    if (owedReplyBytes() == 0)
        return true;
    if (!hasOpenPort()) {
        owedReplyBytes_ = 0;
        givenUpBytes_ = 0;
        return true;
    }
    tookReplyBytes(dropQueuedBytes(getFtdiHandle()));
    if (owedReplyBytes_ > 0 && platform::now() - owedSince_ >= kGivenUpBytesLostAfter)
        giveUpOwedReplies();
    return owedReplyBytes_ == 0;
}

bool AttachedDevice::pulledOut() const
{
    std::uint32_t queued = 0;
    return hasOpenPort() && FT_GetQueueStatus(getFtdiHandle(), &queued) != FT_OK;
}

int AttachedDevice::batteryLevelFromVoltage(float volts)
{
    if (volts < kBatteryLevel1Volts)
        return 0;
    if (volts < kBatteryLevel2Volts)
        return 1;
    if (volts < kBatteryLevel3Volts)
        return 2;
    return 3;
}

int AttachedDevice::overallDownloadState(const std::vector<int>& states)
{
    int overall = DL_STATE_NONE;
    for (int state : states) {
        if (overall == DL_STATE_FAILED || overall == DL_STATE_CANCELLED
            || overall == DL_STATE_FILE_CREATION_ERROR)
            break;
        overall = state;
    }
    return overall;
}

bool AttachedDevice::requestRecordingSectors(FT_HANDLE handle, unsigned recording)
{
    if (recording >= recordingInfo_->getNumRecordings())
        return false;
    const DatxHeader& header = recordingInfo_->getHeader(recording);
    if (!purgeToQuietLine(handle)) {
        KIVLOG(WARNING) << "Device " << getSerialNumber() << ": the line does not fall quiet before the download";
        return false;
    }
    // The sector after the stop sector comes too: it shows whether the stop sector is the
    // recording's last.
    const std::uint32_t last = recordingInfo_->sectorPastTheStop(recording).value_or(header.stopSector);
    return SectorStreamRequest::send(handle, header.startSector, last);
}

}  // namespace kiv
