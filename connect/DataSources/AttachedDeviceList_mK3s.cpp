/*
 * Runs the mK3 family's own sequence of recording-information commands and sorts out which loggers
 * are empty and which wait for a programmed start. Each command runs over the family through the
 * connection manager and leaves its results in the devices, where later steps pick them up. An
 * exception anywhere in the sequence turns into a cancel, and no device is then marked as read.
 */
#include "connect/DataSources/AttachedDeviceList_mK3s.h"

#include <exception>

#include "base/Log.h"
#include "connect/DataSources/AttachedDevice_mK3.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadFileCode.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadLEDFLashesForBadStoppers.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadLastSector.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadProgrammableDeviceParameters.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadRecordingInformation.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadStartAndStopSectors.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadStopSectorForBadStoppers.h"
#include "connect/DataSources/Connection/CommandResponses/CR_SetDeviceTime.h"
#include "connect/DataSources/Connection/CommandResponses/DeviceClock.h"
#include "connect/DataSources/RecordingInfo_mK3.h"
#include "core/parse/DatxHeader.h"

namespace kiv {

namespace {
// A programmed start offset of all ones: nothing was programmed.
constexpr std::uint32_t kNoStartOffset = 0xFFFFFF;
constexpr bool kMarkTimeouts = true;

// Builds a fresh command for the list's family and runs it with timeouts marked. The template lets
// the sequence below read as a plain list of commands.
template <class Command>
void runCommand(AttachedDeviceList& list, ConnectionManager& manager)
{
    Command command(list.getListType(), true);
    command.run(manager, kMarkTimeouts);
}
}  // namespace

AttachedDeviceList_mK3s::AttachedDeviceList_mK3s() : AttachedDeviceList(KIV_DEVICE_MK3) {}

std::unique_ptr<AttachedDevice> AttachedDeviceList_mK3s::createDevice()
{
    static const FamilyHeader kFamily = familyHeader(KIV_DEVICE_MK3);
    return makeDevice<AttachedDevice_mK3, RecordingInfo_mK3>(kFamily);
}

void AttachedDeviceList_mK3s::readRecordingInformationFromDevices(bool& cancelRequested)
{
    readRecordingInformationFromDevicesFirstPass(cancelRequested);
}

void AttachedDeviceList_mK3s::readRecordingInformationFromDevicesFirstPass(bool& cancelRequested)
{
    if (devices.empty() || manager == nullptr)
        return;
    try {
        // Devices already read keep their recording entries; only the others are set up anew.
        for (auto& device : devices)
            if (!device->getRecordingInfoRead())
                device->getRecordingInfo().setup(device->getHeader());
        ConnectionManager& m = *manager;
        runCommand<CR_ReadLastSector>(*this, m);
        runCommand<CR_ReadProgrammableDeviceParameters>(*this, m);
        runCommand<CR_ReadFileCode>(*this, m);
        runCommand<CR_ReadStartAndStopSectors>(*this, m);
        runCommand<CR_ReadRecordingInformation>(*this, m);
        runCommand<CR_ReadStopSectorForBadStoppers>(*this, m);
        runCommand<CR_ReadLEDFLashesForBadStoppers>(*this, m);
        // Placed after the reads, whose results it judges, and before the clock is set, because
        // the programmed offset counts from the previous setting in pcTimeAtLastSet.
        updateMemoryEmptyFlags();
        runCommand<CR_SetDeviceTime>(*this, m);
    } catch (const std::exception& e) {
        KIVLOG(INFO) << e.what();
        // The exception stops here; the caller learns of it only through cancelRequested.
        cancelRequested = true;
        return;
    }
    // Only devices that came through the whole sequence without a failed connection count as read.
    for (auto& device : devices)
        if (!device->connectionFailed && device->getDeviceInfoRead())
            device->setRecordingInfoRead(true);
}

// Memory empty and recordingOffsetAll255 are kept as opposites for the devices handled here.
// Either one brings a device back in, so a logger found waiting on one call can turn out empty on
// a later one. Devices with neither flag, or without a recording entry, are left alone.
void AttachedDeviceList_mK3s::updateMemoryEmptyFlags()
{
    for (auto& device : devices) {
        if (!device->getMemoryEmpty() && !device->recordingOffsetAll255)
            continue;
        const RecordingInfo& info = device->getRecordingInfo();
        if (info.getNumRecordings() == 0)
            continue;
        const std::uint32_t offset = info.getHeader(0).setupStartOffsetSeconds;
        // An offset of all ones is no programmed start: without this test it would put the
        // start half a year ahead and have an empty memory downloaded.
        if (offset == kNoStartOffset) {
            // All ones would be 16777215 s, about 194 days.
            device->setMemoryEmpty(true);
            device->recordingOffsetAll255 = false;
            continue;
        }
        // With the clock set at 12:00 and an offset of 3600 s, the start is 13:00. At 12:30 there
        // are 1800 s left, so the logger is waiting and futureStartTime is kept; from 13:00 on it
        // counts as empty.
        const DateTime start = device_clock::plusSeconds(device->pcTimeAtLastSet, offset);
        DateTime now;
        now.setToNow();
        if (now.secondsUntil(start) <= 0) {
            device->setMemoryEmpty(true);
            device->recordingOffsetAll255 = false;
        } else {
            device->setMemoryEmpty(false);
            device->recordingOffsetAll255 = true;
            device->futureStartTime = start;
        }
    }
}

}  // namespace kiv
