#include "connect/DataSources/AttachedDeviceList.h"

#include <optional>
#include <utility>

#include "base/Log.h"
#include "connect/DataSources/Connection/ConnectionStage0.h"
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
        device->setCurrentRecordingDownloadState(DL_STATE_IN_PROGRESS);
        const bool ready = device->hasOpenPort()
            && device->setupForDownload(device->getFtdiHandle(), device->getCurrentRecording());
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
