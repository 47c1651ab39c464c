/*
 * Opens a fresh CSV on each write() and fills it by walking the connection manager's devices. A
 * row joins what the device itself reports with the shared programming settings, looked up by
 * device type where they differ between families. The text helpers turn state and condition
 * numbers into words through tables indexed by those numbers.
 */
#include "connect/DataSources/RecordingSetupLog.h"

#include <sstream>

#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/ConnectionManager.h"
#include "connect/DataSources/DeviceLogCsvFile.h"
#include "connect/DataSources/DeviceLogRecordBuilder.h"
#include "connect/DataSources/ProgrammingManager.h"
#include "connect/DataSources/ProgrammingState.h"

namespace kiv {

namespace {
constexpr float kSecondsPerDay = 86400.0f;

// Indexed by the programming state itself, so the entries must keep the order of the PROG_STATE_
// values.
constexpr const char* kResultTexts[] = {
    "NOT PROGRAMMED", "IN PROGRESS", "SUCCESS", "FAILED", "FAILED BATTERY CHECK", "FAILED NOT CONNECTED",
};
// Indexed by the start condition, from START_TRIGGERED to START_PROGRAMMED_TIME.
constexpr const char* kStartConditionTexts[] = {"Triggered", "Immediate", "Programmed time"};
}  // namespace

void RecordingSetupLog::write()
{
    // Read once, so the file and all its rows carry the same time.
    DateTime now;
    now.setToNow();
    DeviceLogCsvFile file(folder_, kFilePrefix, now, columnTitles());
    if (!file.isOpen())
        return;
    manager_.forEachDevice([&](AttachedDevice& device) { file.writeRow(row(device, settings_, now)); });
}

std::vector<std::string> RecordingSetupLog::columnTitles()
{
    // These 17 titles pair by position with the 17 values in row(); change both together.
    return {"Time",          "Serial Number",     "Result",           "Device type",
            "Firmware",      "Battery",           "File code",        "Start time",
            "Duration (days)", "Start condition", "Sampling frequency (Hz)", "Bit Resolution",
            "Sensitivity",   "Compression",       "Usb location",     "FTDI index",
            "Production code"};
}

std::vector<std::string> RecordingSetupLog::row(const AttachedDevice& device, const ProgrammingManager& settings,
                                                const DateTime& time)
{
    const SamplingBlock& block = settings.blockFor(device.getDeviceType());
    // Only a programmed start has a time of its own; for the other conditions the column shows the
    // time of the log.
    const DateTime& start =
        settings.startCondition == ProgrammingManager::START_PROGRAMMED_TIME ? settings.startDateTime : time;
    // std::to_string widens the 8-bit fields to int, so a rate of 20 prints as "20" and not as a
    // character. Sensitivity code 1 gives "+/-4g".
    return {
        DeviceLogCsvFile::rowTime(time),
        device.getSerialNumber(),
        resultText(device.getProgrammingState()),
        DeviceLogRecordBuilder::deviceTypeText(device.getDeviceType()),
        std::to_string(device.getFirmwareVersion()),
        DeviceLogCsvFile::volts(device.getBatteryVoltage()),
        device.getHeader().fileCode,
        DeviceLogCsvFile::rowTime(start),
        durationDaysText(settings.durationSeconds),
        startConditionText(settings.startCondition),
        std::to_string(block.frequencyHz),
        std::to_string(block.bits),
        "+/-" + std::to_string(block.rangeG()) + "g",
        std::to_string(block.compression),
        std::to_string(device.getLocationId()),
        std::to_string(device.ftdiIndex),
        device.getProductionCode(),
    };
}

std::string RecordingSetupLog::resultText(int programmingState)
{
    // A state outside the table still gets a text, and the lookup below stays within bounds.
    if (programmingState < 0 || programmingState > PROG_STATE_FAILED_NOT_CONNECTED)
        return "FAILED";
    return kResultTexts[programmingState];
}

std::string RecordingSetupLog::startConditionText(int startCondition)
{
    if (startCondition < ProgrammingManager::START_TRIGGERED || startCondition > ProgrammingManager::START_PROGRAMMED_TIME)
        return "undefined";
    return kStartConditionTexts[startCondition];
}

std::string RecordingSetupLog::durationDaysText(std::uint32_t seconds)
{
    // A default stream drops trailing zeros and keeps six significant digits: 129600 s gives
    // "1.5", 100000 s gives "1.15741".
    std::ostringstream out;
    out << static_cast<float>(seconds) / kSecondsPerDay;
    return out.str();
}

}  // namespace kiv
