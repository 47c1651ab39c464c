#pragma once
// The header record of a device's first recording entry, which the recording-information
// commands fill.

#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/RecordingInfo.h"
#include "core/parse/DatxHeader.h"

namespace kiv {

// Null when the device has no recording entry yet (its set-up has not run).
inline DatxHeader* recordingHeader(AttachedDevice& device)
{
    RecordingInfo& info = device.getRecordingInfo();
    return info.getNumRecordings() > 0 ? &info.getHeader(0) : nullptr;
}

}  // namespace kiv
