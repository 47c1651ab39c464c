#pragma once
// Builds the log records of the finished device jobs from what the jobs left in the devices.
// Runs on the polling thread after the job has ended; devices are read through their
// locked getters.

#include <optional>
#include <string>
#include <vector>

#include "connect/DataSources/BatteryLogRecord.h"
#include "connect/DataSources/RecordingDownloadLogRecord.h"
#include "connect/DataSources/SetupLogRecord.h"

namespace kiv {

class AttachedDevice;
class ProgrammingManager;

class DeviceLogRecordBuilder {
public:
    static constexpr const char* kUnsupportedSerial = "UNSUPPORTED";
    static constexpr float kBatteryUnitsPerVolt = 46.3f;

    // "mK4", "mK3" or "mK4+" by device type; empty for the others.
    static std::string deviceTypeText(int deviceType);
    // The serial text, or "UNSUPPORTED" for a device whose code is unknown (-1).
    static std::string serialOrUnsupported(const AttachedDevice& device);

    static BatteryLogRecord batteryRecord(const AttachedDevice& device, const DateTime& time, std::int32_t event);
    static SetupLogRecord setupRecord(const AttachedDevice& device, const ProgrammingManager& settings,
                                      bool motiDockConnected, const DateTime& time);
    // Empty for a device that holds no recording entry (its recording information was never read).
    static std::optional<RecordingDownloadLogRecord> downloadRecord(const AttachedDevice& device,
                                                                    bool motiDockConnected, const DateTime& time);
    // The four-hourly battery profile of the device's first recording, one record per point.
    static std::vector<BatteryLogRecord> downloadBatteryProfile(AttachedDevice& device);
};

}  // namespace kiv
