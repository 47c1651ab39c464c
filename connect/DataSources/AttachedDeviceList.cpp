#include "connect/DataSources/AttachedDeviceList.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <utility>

#include "base/Log.h"
#include "platform/clock/Clock.h"
#include "connect/DataSources/AccelValuesTest.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadCurrentAccelerations.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadEEPROM.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadFileCode.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadLEDFLashesForBadStoppers.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadLastSector.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadNextSectorForBadStoppers.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadStopSectorAgainForBadStoppers.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadMagOffsets.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadProgrammableDeviceParameters.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadRecordingInformation.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadStartAndStopSectors.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadStopSectorForBadStoppers.h"
#include "connect/DataSources/Connection/CommandResponses/CR_SetDeviceTime.h"
#include "connect/DataSources/Connection/CommandResponses/DeviceClock.h"
#include "connect/DataSources/Connection/SerialPrimitives.h"
#include "core/parse/DatxHeader.h"
#include "core/parse/LoggerModels.h"
#include "connect/DataSources/Connection/ConnectionStage0.h"
#include "connect/DataSources/ConnectionManager.h"
#include "connect/DataSources/DeviceDownloadState.h"
#include "connect/DataSources/RecordingInfo.h"

namespace kiv {

namespace {
bool entryMatches(const AttachedDevice& device, const std::string& serial,
                  const std::string& productionCode, const FtdiConnectedDevice& entry)
{
    // Until the serial has been read from the logger, only the port itself identifies it.
    if (serial == AttachedDevice::kNoSerialText)
        return entry.ftdiSerialNumber == productionCode && entry.locationId == device.locationId
            && entry.ftdiIndex == device.ftdiIndex;
    return entry.derivedSerial == serial;
}
}  // namespace

AttachedDeviceList::AttachedDeviceList(KivDeviceType listType) : listType(listType) {}

AttachedDeviceList::~AttachedDeviceList() = default;

void AttachedDeviceList::closeAll()
{
    for (auto& device : devices)
        device->closeFtdiHandle();
    for (auto& device : devices) {
        device->setFtdiConnected(false);
        device->setKivConnected(false);
        device->connectionFailed = false;
        device->repliesInDoubt = false;
        device->setActivelyRecording(false);
        device->accelReadings.clear();
    }
}

// The recording-information reads are the family lists' own; the base has none.
void AttachedDeviceList::readRecordingInformationFromDevices(bool& cancelRequested)
{
    (void)cancelRequested;
}

void AttachedDeviceList::readRecordingInformationFromDevicesSecondPass(bool& cancelRequested)
{
    (void)cancelRequested;
}

void AttachedDeviceList::setupNextRecordingsForDownload()
{
    for (auto& device : devices) {
        if (!device->hasRecordingToDownload())
            continue;
        const int state = device->getCurrentRecordingDownloadState();
        if (state != DL_STATE_NONE && state != DL_STATE_SUCCESSFUL)
            continue;
        // Replies it still owes from an earlier job would come in its stream.
        const bool waitedForItsLine = device->owedReplyBytes() > 0;
        // Settled once a round: what comes after it is settled the next round, while the loop sees the
        // logger still waiting.
        if (!device->lineSquare() && !device->streamNeedNotWaitForItsLine()) {
            if (device->pulledOut()) {
                KIVLOG(WARNING) << "Device " << device->getSerialNumber()
                                << ": pulled out while its line was waited for; download failed";
                device->setCurrentRecordingDownloadState(DL_STATE_FAILED);
            }
            continue;
        }
        // The data time-out counts from the request, not from the wait before it.
        if (waitedForItsLine)
            device->lastDataTime = std::chrono::time_point_cast<std::chrono::steady_clock::duration>(platform::now());
        if (device->recordingUnvouched) {
            KIVLOG(WARNING) << "Device " << device->getSerialNumber()
                            << ": its recording was downloaded before, and is not downloaded again here";
            device->setCurrentRecordingDownloadState(DL_STATE_IGNORE);
            continue;
        }
        device->setCurrentRecordingDownloadState(DL_STATE_IN_PROGRESS);
        const unsigned recording = device->getCurrentRecording();
        const bool ready = device->hasOpenPort()
            && device->checkRecordingSectors(device->getRecordingInfo().getHeader(recording))
            && device->setupForDownload(device->getFtdiHandle(), recording);
        if (!ready) {
            KIVLOG(WARNING) << "Failed to setup device " << device->getSerialNumber() << " for download";
            device->setCurrentRecordingDownloadState(DL_STATE_FAILED);
        }
    }
}

void AttachedDeviceList::matchEnumeratedDevices(ConnectionStage0& stage)
{
    const std::vector<FtdiConnectedDevice>& entries = stage.ftdiDevices;
    for (auto it = devices.begin(); it != devices.end();) {
        AttachedDevice& device = **it;
        const std::string serial = device.getSerialNumber();
        const std::string productionCode = device.getProductionCode();
        std::optional<std::size_t> match;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entryMatches(device, serial, productionCode, entries[i]))
                match = i;
        }
        if (!match) {
            it = devices.erase(it);
            continue;
        }
        const FtdiConnectedDevice& entry = entries[*match];
        stage.claimed[*match] = true;
        device.setLocationId(entry.locationId);
        device.ftdiIndex = entry.ftdiIndex;
        device.setProductionCode(entry.ftdiSerialNumber);
        ++it;
    }
}

void AttachedDeviceList::detectNewDevices(ConnectionStage0& stage)
{
    const std::vector<FtdiConnectedDevice>& entries = stage.ftdiDevices;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const FtdiConnectedDevice& entry = entries[i];
        if (stage.claimed[i] || entry.familyType != listType)
            continue;
        std::unique_ptr<AttachedDevice> device = createDevice();
        device->updateHeader(
            [&](DatxHeader& header) { header.setSerialNumberFromString(entry.derivedSerial); });
        device->setLocationId(entry.locationId);
        device->ftdiIndex = entry.ftdiIndex;
        device->setProductionCode(entry.ftdiSerialNumber);
        device->ftdiDescription = entry.ftdiDescription;
        KIVLOG(INFO) << entry.ftdiIndex << ": " << entry.ftdiSerialNumber << " " << entry.ftdiDescription;
        stage.claimed[i] = true;
        devices.push_back(std::move(device));
    }
}

void AttachedDeviceList::removeAll()
{
    devices.clear();
}

AttachedDeviceList::FamilyHeader AttachedDeviceList::familyHeader(KivDeviceType family)
{
    const LoggerModel& model = LoggerModels::ofFamily(family);
    return {model.deviceType, model.deviceCode,
            model.initialPayloadBytes > 0 ? std::optional(model.initialPayloadBytes) : std::nullopt};
}

void AttachedDeviceList::applyFamilyHeader(AttachedDevice& device, const FamilyHeader& family)
{
    device.updateHeader([&](DatxHeader& header) {
        header.deviceType = family.deviceType;
        header.deviceCode = family.deviceCode;
        if (family.payloadBytesPerSector)
            header.payloadBytesPerSector = *family.payloadBytesPerSector;
    });
}

}  // namespace kiv

// --- recording information (stages 4 and 8) ---------------------------------------------

namespace kiv {

namespace {
constexpr int kAccelerationReads = 3;
constexpr int kAccelerationPauseMs = 100;
// A programmed start offset of all ones: nothing was programmed.
constexpr std::uint32_t kNoStartOffset = 0xFFFFFF;
// A programmed start further ahead than this (5 days) cannot be one the user set.
constexpr std::int64_t kLongestFutureStartSeconds = 432000;

// Runs one command of the sequence and adds the devices it got no answer from to `unanswered`.
template <class Command>
void runCommand(AttachedDeviceList& list, ConnectionManager& manager, bool markTimeouts,
                std::vector<const AttachedDevice*>& unanswered)
{
    Command command(list.getListType(), true);
    command.run(manager, markTimeouts);
    for (std::size_t i = 0; i < list.size(); ++i)
        if (command.leftUnanswered(list[i]))
            unanswered.push_back(&list[i]);
}
}  // namespace

std::vector<const AttachedDevice*> AttachedDeviceList::runRecordingInformationCommands(bool markTimeouts,
                                                                                       bool readBadStops)
{
    // Every command counts: a device left without an answer to any of them is asked again.
    std::vector<const AttachedDevice*> unanswered;
    ConnectionManager& m = *manager;
    runCommand<CR_ReadLastSector>(*this, m, markTimeouts, unanswered);
    runCommand<CR_ReadProgrammableDeviceParameters>(*this, m, markTimeouts, unanswered);
    runCommand<CR_ReadFileCode>(*this, m, markTimeouts, unanswered);
    runCommand<CR_ReadStartAndStopSectors>(*this, m, markTimeouts, unanswered);
    runCommand<CR_ReadRecordingInformation>(*this, m, markTimeouts, unanswered);
    for (int i = 0; i < kAccelerationReads; ++i) {
        runCommand<CR_ReadCurrentAccelerations>(*this, m, markTimeouts, unanswered);
        sleepMs(kAccelerationPauseMs);
    }
    if (readBadStops) {
        runCommand<CR_ReadStopSectorForBadStoppers>(*this, m, markTimeouts, unanswered);
        runCommand<CR_ReadLEDFLashesForBadStoppers>(*this, m, markTimeouts, unanswered);
        // A logger that told it wrote nothing is taken as empty, and set up, only when nothing is
        // written where it told it would write next, or it tells the same once more. Neither
        // counts as a command it left unanswered: a look that finds a memory's end asks again,
        // and the second answer fails on its own a logger that gives none.
        CR_ReadNextSectorForBadStoppers(getListType(), true).run(m, false);
        CR_ReadStopSectorAgainForBadStoppers(getListType(), true).run(m, false);
    }
    // Offsets are a nicety: a logger that does not send them is not failed for it.
    if (readsMagOffsets())
        runCommand<CR_ReadMagOffsets>(*this, m, false, unanswered);
    runCommand<CR_ReadEEPROM>(*this, m, markTimeouts, unanswered);
    updateMemoryEmptyFlags();
    runCommand<CR_SetDeviceTime>(*this, m, markTimeouts, unanswered);
    describeAsMade();
    return unanswered;
}

void AttachedDeviceList::describeAsMade()
{
    // A set-up that ended after it wrote a new parameter block leaves the recording described
    // by a block that is not the one it was made with.
    for (auto& device : devices) {
        RecordingInfo& info = device->getRecordingInfo();
        if (info.getNumRecordings() == 0 || device->getMemoryEmpty())
            continue;
        DatxHeader& header = info.getHeader(0);
        const std::string serial = device->getSerialNumber();
        if (serial == AttachedDevice::kNoSerialText)
            continue;
        KnownRecordings& known = manager->knownRecordings();
        const std::optional<KnownRecordings::Description> told = known.restore(serial, header);
        if (!told) {
            // The block describes the recording unless a set-up may have begun after it was
            // downloaded: a set-up begins only on a recording the program downloaded, which marks
            // it so. A note here naming it vouches for the block; without one, nothing does.
            // A block that names no range shows such a set-up even on a logger that keeps no mark:
            // no set-up commits under a block other than the one it sent, so this one came garbled
            // by a set-up begun since.
            const std::optional<KnownRecordings::Entry> note = known.entryOf(serial);
            const bool noted = note && note->identity == KnownRecordings::identityOf(header);
            const bool namesNoRange = device->blockSampling && device->blockSampling->rangeCode == -1;
            device->recordingUnvouched = (device->alreadyDownloaded || namesNoRange) && !noted;
            if (device->recordingUnvouched && namesNoRange)
                KIVLOG(WARNING) << "Device " << serial << ": its recording is described by a block that names no "
                                << "range, as a set-up begun since its download may leave it; nothing here tells how "
                                << "it was made, so it is not downloaded again here, and stays on the logger";
            else if (device->recordingUnvouched)
                KIVLOG(WARNING) << "Device " << serial << ": its recording was downloaded before, and nothing here "
                                << "tells how it was made (a set-up begun since may have changed how the logger "
                                << "describes it); it is not downloaded again here, and stays on the logger";
            continue;
        }
        KIVLOG(WARNING) << "Device " << serial << ": its recording is described as a set-up that did not end left it ("
                        << told->sampleRate << " Hz, " << told->bitResolution << " bits, range code "
                        << told->rangeCode << "); it is read as it was made (" << header.sampleRate << " Hz, "
                        << header.bitResolution << " bits, range code " << header.rangeCode << ")";
    }
}

void AttachedDeviceList::readRecordingInformationFromDevices(bool& cancelRequested, bool markTimeouts,
                                                             bool readBadStops)
{
    if (devices.empty() || manager == nullptr)
        return;
    const bool allRead = std::all_of(devices.begin(), devices.end(), [](const auto& d) {
        return d->getRecordingInfoRead() && !d->getMemoryEmpty();
    });
    if (allRead)
        return;
    try {
        for (auto& device : devices)
            if (!device->getRecordingInfoRead())
                device->getRecordingInfo().setup(device->getHeader());
        const std::vector<const AttachedDevice*> unanswered = runRecordingInformationCommands(markTimeouts, readBadStops);
        unansweredRecordingInfo_.assign(unanswered.begin(), unanswered.end());
    } catch (const std::exception& e) {
        KIVLOG(INFO) << e.what();
        cancelRequested = true;
    }
}

void AttachedDeviceList::readRecordingInformationFirstPassGeneric(bool& cancelRequested)
{
    unansweredRecordingInfo_.clear();
    readRecordingInformationFromDevices(cancelRequested, false, false);
    if (cancelRequested)
        return;
    for (auto& device : devices) {
        // One that stayed silent is read again, and failed if still silent, in stage 8.
        const bool silent = std::find(unansweredRecordingInfo_.begin(), unansweredRecordingInfo_.end(),
                                      device.get()) != unansweredRecordingInfo_.end();
        if (!device->connectionFailed && !device->getMemoryEmpty() && device->getDeviceInfoRead() && !silent)
            device->setRecordingInfoRead(true);
    }
}

void AttachedDeviceList::readRecordingInformationSecondPassGeneric(bool& cancelRequested)
{
    readRecordingInformationFromDevices(cancelRequested, true, true);
    for (auto& device : devices)
        AccelValuesTest::checkForInvalidAccelerations(*device);
    if (cancelRequested)
        return;
    for (auto& device : devices)
        if (!device->connectionFailed && device->getDeviceInfoRead())
            device->setRecordingInfoRead(true);
}

void AttachedDeviceList::updateMemoryEmptyFlags()
{
    for (auto& device : devices) {
        if (!device->getMemoryEmpty() && !device->recordingOffsetAll255)
            continue;
        const RecordingInfo& info = device->getRecordingInfo();
        const std::uint32_t offset = info.getNumRecordings() > 0 ? info.getHeader(0).setupStartOffsetSeconds : 0;
        const DateTime start = device_clock::plusSeconds(device->pcTimeAtLastSet, offset);
        DateTime now;
        now.setToNow();
        const std::int64_t ahead = now.secondsUntil(start);

        bool offsetAll255 = false;
        if (offset == kNoStartOffset) {
            KIVLOG(WARNING) << "Memory empty, recording offset all 255s";
        } else if (ahead > kLongestFutureStartSeconds) {
            KIVLOG(WARNING) << "Memory empty with invalid recording start time in future";
        } else if (ahead > 0) {
            KIVLOG(WARNING) << "Memory empty, valid future start date";
            offsetAll255 = true;
            device->futureStartTime = start;
        } else {
            KIVLOG(WARNING) << "Memory empty, start date before now time";
        }
        device->setMemoryEmpty(true);
        device->recordingOffsetAll255 = offsetAll255;
    }
}

}  // namespace kiv
