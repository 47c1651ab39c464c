/*
 * Turns what a finished job left in a device into records for the log database. A setup record
 * joins the device's header with the settings it was programmed from, while a download record and
 * the battery profile draw on the recording information of the first recording. Nothing is stored
 * here and no state is kept between calls: each function returns its records, and where there is
 * no recording entry the result is empty. Callers supply the time for the records, except for
 * profile points, which carry their own.
 */
#include "connect/DataSources/DeviceLogRecordBuilder.h"

#include <exception>

#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/DeviceDownloadState.h"
#include "connect/DataSources/ProgrammingManager.h"
#include "connect/DataSources/ProgrammingState.h"
#include "connect/DataSources/RecordingInfo.h"
#include "core/parse/DatxFileParser.h"
#include "core/parse/DatxHeader.h"
#include "core/parse/DatxSensorData.h"
#include "core/parse/LoggerModels.h"
#include "core/parse/Utilities.h"

namespace kiv {

namespace {
constexpr int kUnknownDeviceCode = -1;
// What the records store for the start condition: 1 immediate, 2 anything else.
constexpr std::int32_t kRecordImmediate = 1;
constexpr std::int32_t kRecordNotImmediate = 2;
// The header's own start mode has a separate numbering from the record's start condition; the two
// are translated, not copied, even though both use 1 for immediate.
constexpr int kHeaderImmediateStartMode = 1;

// A header with a date the calendar cannot take counts as lasting nothing.
std::int32_t durationSeconds(const DatxHeader& header)
{
    // The exception is caught here so that a bad date costs the record its duration and not the
    // whole record.
    try {
        return header.getDurationSeconds();
    } catch (const std::exception&) {
        return 0;
    }
}
}  // namespace

std::string DeviceLogRecordBuilder::deviceTypeText(int deviceType)
{
    return std::string(LoggerModels::recordTextOfType(deviceType));
}

std::string DeviceLogRecordBuilder::serialOrUnsupported(const AttachedDevice& device)
{
    return device.getDeviceCode() == kUnknownDeviceCode ? kUnsupportedSerial : device.getSerialNumber();
}

BatteryLogRecord DeviceLogRecordBuilder::batteryRecord(const AttachedDevice& device, const DateTime& time,
                                                       std::int32_t event)
{
    return BatteryLogRecord(time, serialOrUnsupported(device), device.getBatteryVoltage(), event);
}

SetupLogRecord DeviceLogRecordBuilder::setupRecord(const AttachedDevice& device, const ProgrammingManager& settings,
                                                   bool motiDockConnected, const DateTime& time)
{
    // A local copy, so that the type, firmware and file code in the record all come from the same
    // header.
    const DatxHeader header = device.getHeader();
    // Frequency, bits, range and compression are taken from the settings for this device type: the
    // record tells what was asked for, not what was read back from the logger.
    const SamplingBlock& block = settings.blockFor(header.deviceType);
    SetupLogRecord r;
    r.time = time;
    r.serial = device.getSerialNumber();
    r.firmware = header.firmwareVersion;
    r.deviceTypeText = deviceTypeText(header.deviceType);
    r.productionCode = device.getProductionCode();
    r.deviceFamily = device.getFtdiDescription();
    r.motiDockConnected = motiDockConnected ? 1 : 0;
    r.motiDockSerial = device.getMotiDockIdentifier();
    r.usbLocation = static_cast<std::int32_t>(device.getLocationId());
    // Every state other than success is stored as 0, so the record does not tell a failure from a
    // device that was never programmed.
    r.programmingResult = device.getProgrammingState() == PROG_STATE_SUCCESS ? 1 : 0;
    r.recordingStartCondition =
        settings.startCondition == ProgrammingManager::START_IMMEDIATE ? kRecordImmediate : kRecordNotImmediate;
    r.recordingId = header.fileCode;
    // Only a programmed start has a date of its own in the settings. For an immediate start, and
    // for every other condition, the time of the record stands in, although the latter are stored
    // with condition 2.
    r.recordingStartTime =
        settings.startCondition == ProgrammingManager::START_PROGRAMMED_TIME ? settings.startDateTime : time;
    r.recordingStartSecondsOffset = static_cast<std::int32_t>(settings.secondsUntilStart);
    r.recordingDuration = static_cast<std::int32_t>(settings.durationSeconds);
    r.samplingFrequency = block.frequencyHz;
    r.numBits = block.bits;
    r.sensitivity = block.rangeG();
    r.compressionBits = block.compression;
    r.batteryDrain = settings.drainBatteryTest ? 1 : 0;
    r.kivTransferEnabled = settings.kivTransferEnabled ? 1 : 0;
    return r;
}

std::optional<RecordingDownloadLogRecord> DeviceLogRecordBuilder::downloadRecord(const AttachedDevice& device,
                                                                                 bool motiDockConnected,
                                                                                 const DateTime& time)
{
    const RecordingInfo& info = device.getRecordingInfo();
    // This must come before entry 0 is read below, which a device without recordings does not
    // have.
    if (info.getNumRecordings() == 0)
        return std::nullopt;
    // The record describes entry 0 alone; further recordings of the same device leave no trace in
    // it, apart from the file size becoming 0 when more than one file was downloaded.
    const DatxHeader& header = info.getHeader(0);
    const std::vector<std::uint32_t> sizes = info.getDownloadedFileSizes();
    RecordingDownloadLogRecord r;
    r.time = time;
    r.serial = device.getSerialNumber();
    // Firmware and type come from the device here, whereas the setup record takes them from the
    // header.
    r.firmware = device.getFirmwareVersion();
    r.deviceTypeText = deviceTypeText(device.getDeviceType());
    r.productionCode = device.getProductionCode();
    r.deviceFamily = device.getFtdiDescription();
    r.motiDockConnected = motiDockConnected ? 1 : 0;
    r.motiDockSerial = device.getMotiDockIdentifier();
    r.usbLocation = static_cast<std::int32_t>(device.getLocationId());
    r.downloadResult = device.getDownloadState() == DL_STATE_SUCCESSFUL ? 1 : 0;
    r.recordingStartCondition =
        header.getStartMode() == kHeaderImmediateStartMode ? kRecordImmediate : kRecordNotImmediate;
    r.recordingStopCondition = header.getStopReason();
    // A size is given only when there is exactly one file, since with several it would be unclear
    // which is meant. Kilobytes are rounded down here but up in the CSV log, so the two can differ
    // by one for the same file.
    r.fileSize = sizes.size() == 1 ? static_cast<std::int32_t>(sizes.front() / kBytesPerKilobyte) : 0;
    r.recordingId = header.fileCode;
    r.downloadId = info.getDownloadId();
    // Start, duration and sectors come from the recording's header, so they describe the recording
    // that was made and not the settings now in the program.
    r.recordingStartTime = header.startDateTime;
    r.recordingStartSecondsOffset = static_cast<std::int32_t>(header.getSetupStartOffsetSeconds());
    r.recordingDuration = durationSeconds(header);
    r.recordingDurationOnSetup = header.getSetupDurationSeconds();
    r.startSector = static_cast<std::int32_t>(header.startSector);
    r.stopSector = static_cast<std::int32_t>(header.stopSector);
    r.samplingFrequency = header.sampleRate;
    r.numBits = header.bitResolution;
    r.sensitivity = header.getRangeG();
    r.compressionBits = header.compression;
    return r;
}

std::vector<BatteryLogRecord> DeviceLogRecordBuilder::downloadBatteryProfile(AttachedDevice& device)
{
    std::vector<BatteryLogRecord> records;
    RecordingInfo& info = device.getRecordingInfo();
    if (info.getNumRecordings() == 0)
        return records;
    DatxFileParser& recording = info.getRecording(0);
    const std::string serial = device.getSerialNumber();
    std::vector<BatteryProfilePoint> profile;
    // Only the profile calculation is guarded. It places its points in time from the recording's
    // start, so it depends on that date being valid.
    try {
        profile = getFourHourlyBatteryProfile(recording.getSensorData(), info.getStartDateTime(0));
    } catch (const std::exception&) {
        // A start date the calendar cannot take gives no profile to report.
        return records;
    }
    // The raw value is made a float before dividing, which keeps the fraction: a reading of 100
    // gives 100 / 46.3, about 2.16 V. An empty profile gives an empty result.
    for (const BatteryProfilePoint& point : profile)
        records.emplace_back(point.time, serial, static_cast<float>(point.batteryValue) / kBatteryUnitsPerVolt,
                             BatteryLogRecord::EVENT_DOWNLOAD_PROFILE);
    return records;
}

}  // namespace kiv
