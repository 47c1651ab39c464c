#pragma once
// The records finished device jobs leave for the log database, one vector per table, in the
// order the table writers take them. The database empties a vector once it has stored it.

#include <vector>

#include "connect/DataSources/BatteryChargeLogRecord.h"
#include "connect/DataSources/BatteryLogRecord.h"
#include "connect/DataSources/BootloadLogRecord.h"
#include "connect/DataSources/ConnectionLogRecord.h"
#include "connect/DataSources/RecordingDownloadLogRecord.h"
#include "connect/DataSources/SetupLogRecord.h"

namespace kiv {

struct DeviceLogRecords {
    std::vector<BatteryLogRecord> battery;
    std::vector<BatteryChargeLogRecord> batteryCharge;
    std::vector<BootloadLogRecord> bootload;
    std::vector<ConnectionLogRecord> connection;
    std::vector<SetupLogRecord> recordingSetup;
    std::vector<RecordingDownloadLogRecord> recordingDownload;
};

}  // namespace kiv
