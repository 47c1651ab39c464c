/*
 * Writes one CSV row per chosen device after a download job. The write method opens the day's
 * file, walks the manager's visited lists and hands each accepted device to row, which works only
 * from what the job left in the device. Recording columns are filled only for a connected device
 * whose download succeeded; otherwise they stay blank, or 0 for the sectors, so that every row has
 * the same number of columns.
 */
#include "connect/DataSources/DownloadLog.h"

#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/ConnectionManager.h"
#include "connect/DataSources/DeviceDownloadState.h"
#include "connect/DataSources/DeviceLogCsvFile.h"
#include "connect/DataSources/RecordingInfo.h"
#include "core/parse/DatxHeader.h"
#include "core/parse/LoggerModels.h"
#include "core/parse/Utilities.h"

namespace kiv {

namespace {

struct StateResult {
    int state;
    const char* text;
};
// States without an entry, such as none and in progress, keep the fallback text chosen in
// resultText.
constexpr StateResult kStateResults[] = {
    {DL_STATE_SUCCESSFUL, "SUCCESS"},
    {DL_STATE_FAILED, "FAILED"},
    {DL_STATE_CANCELLED, "CANCELLED"},
    {DL_STATE_IGNORE, "NOT_DOWNLOADED"},
    {DL_STATE_FILE_CREATION_ERROR, "FILE CREATION ERROR"},
};
}  // namespace

void DownloadLog::write(const std::function<bool(const AttachedDevice&)>& among)
{
    // Taken once, so the file name and all rows of this job carry the same time, even when the job
    // ends around midnight.
    DateTime now;
    now.setToNow();
    DeviceLogCsvFile file(folder_, kFilePrefix, now, columnTitles());
    if (!file.isOpen())
        return;
    manager_.forEachDevice([&](AttachedDevice& device) {
        // The filter is tested first because calling an empty std::function throws.
        if (!among || among(device))
            file.writeRow(row(device, now));
    });
}

std::vector<std::string> DownloadLog::columnTitles()
{
    // These 19 titles must stay in the order of the values in row. A file already begun that day
    // keeps the titles it was created with, so a change here shows only in new files.
    return {"Time",         "Serial Number",   "Result",       "Filename",        "Filesize",
            "Device type",  "Firmware",        "Battery",      "Usb location",    "FTDI index",
            "Production code", "File code",    "Download id",  "Start time",      "Duration",
            "Start condition", "Stop condition", "Start sector", "Stop sector"};
}

std::vector<std::string> DownloadLog::row(const AttachedDevice& device, const DateTime& time)
{
    const RecordingInfo& info = device.getRecordingInfo();
    // This condition guards the reading of header 0 below as well as the recording columns.
    const bool downloaded = device.isFullyConnected() && device.getDownloadState() == DL_STATE_SUCCESSFUL
        && info.getNumRecordings() > 0;
    const std::vector<std::string> paths = info.getDownloadedFilePaths();
    const std::vector<std::uint32_t> sizes = info.getDownloadedFileSizes();
    // Both lists must hold exactly one entry: front() needs one, and with several files the row
    // could not say which it means, so name and size stay blank.
    const bool oneFile = downloaded && paths.size() == 1 && sizes.size() == 1;
    const int deviceCode = device.getDeviceCode();
    const LoggerModel* model = LoggerModels::find(deviceCode);
    // Only a known model that is marked as not logging times loses the four time and condition
    // columns; a device code without a model still gets them.
    const bool withTimes = downloaded && !(model && !model->logsRecordingTimes);

    std::string duration;
    DatxHeader header;
    if (downloaded) {
        header = info.getHeader(0);
        unsigned days = 0, hours = 0, minutes = 0, seconds = 0;
        header.getDurationParts(days, hours, minutes, seconds);
        // Seconds are dropped, not rounded: 2 h 5 min 59 s is logged as "2h 5m".
        duration = durationText(days, hours, minutes);
    }
    return {
        DeviceLogCsvFile::rowTime(time),
        device.getSerialNumber(),
        resultText(device),
        oneFile ? paths.front() + ".datx" : "",
        oneFile ? fileSizeText(sizes.front()) : "",
        deviceCodeText(deviceCode),
        std::to_string(device.getFirmwareVersion()),
        DeviceLogCsvFile::volts(device.getBatteryVoltage()),
        std::to_string(device.getLocationId()),
        std::to_string(device.ftdiIndex),
        device.getProductionCode(),
        downloaded ? header.fileCode : "",
        downloaded ? info.getDownloadId() : "",
        withTimes ? DeviceLogCsvFile::rowTime(header.startDateTime) : "",
        withTimes ? duration : "",
        withTimes ? header.getStartModeString() : "",
        withTimes ? header.getStopReasonString() : "",
        std::to_string(downloaded ? header.startSector : 0),
        std::to_string(downloaded ? header.stopSector : 0),
    };
}

std::string DownloadLog::resultText(const AttachedDevice& device)
{
    // The connection decides only the fallback. A state found in the table replaces it, so a
    // device that is not connected but whose download failed is logged as "FAILED".
    std::string result = device.isFullyConnected() ? "IGNORED" : "NOT CONNECTED";
    const int state = device.getDownloadState();
    for (const StateResult& row : kStateResults) {
        if (row.state == state)
            result = row.text;
    }
    return result;
}

std::string DownloadLog::deviceCodeText(int deviceCode)
{
    const LoggerModel* model = LoggerModels::find(deviceCode);
    return model ? std::string(model->logText) : std::string();
}

std::string DownloadLog::durationText(unsigned days, unsigned hours, unsigned minutes)
{
    std::string text;
    if (days != 0)
        text += std::to_string(days) + "d ";
    if (hours != 0)
        text += std::to_string(hours) + "h ";
    // Minutes are written even when 0, so the text is never empty: a duration of nothing gives
    // "0m".
    return text + std::to_string(minutes) + "m";
}

std::string DownloadLog::fileSizeText(std::uint32_t bytes)
{
    return std::to_string(kilobytesRoundedUp(bytes)) + "KB";
}

}  // namespace kiv
