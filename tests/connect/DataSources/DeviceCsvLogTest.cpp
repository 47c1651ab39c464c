/*
 * Checks the rows and files of the two semicolon-separated logs, one for downloads and one for
 * recording setup. The fixture builds devices that look connected and read, with one recording
 * whose header has known values; the cases then change the connection or download state and
 * compare single columns. Rows are plain vectors of text, so most cases need no file, and the last
 * one writes real files into a temporary folder to see when the heading lines appear.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "connect/DataSources/ConnectionManager.h"
#include "connect/DataSources/DeviceDownloadState.h"
#include "connect/DataSources/DeviceLogCsvFile.h"
#include "connect/DataSources/DownloadLog.h"
#include "connect/DataSources/ProgrammingManager.h"
#include "connect/DataSources/RecordingInfo.h"
#include "connect/DataSources/RecordingSetupLog.h"
#include "tests/connect/DataSources/DeviceListFixture.h"
#include "tests/connect/DataSources/DeviceRoadFixture.h"
#include "tests/support/TempFolder.h"

namespace kiv {
namespace {

using testing_support::addDevice;
using testing_support::readLines;

// Zero-based columns of a DownloadLog row; they have to move together with its columnTitles.
// RecordingSetupLog orders its columns differently, so these constants do not fit its rows.
constexpr std::size_t kResult = 2, kFilename = 3, kFilesize = 4, kFileCode = 11, kStartTime = 13, kDuration = 14,
                      kStartCondition = 15, kStopCondition = 16, kStartSector = 17, kStopSector = 18;

class DeviceCsvLogs : public testing::Test {
protected:
    // Brings a device to the point where its recording could be downloaded. The order counts:
    // setup is handed the device header, so code and serial are put in before it, and the fields
    // of recording 0 are filled in after it. Preparing the downloads comes last, when the flags
    // and the recording are in place. Every device made here has the same serial digits and the
    // same location.
    AttachedDevice& connectedDevice(int slot, int deviceCode)
    {
        AttachedDevice& device = addDevice(manager, {slot, 0x21, "1400" + std::to_string(slot), 3});
        device.updateHeader([deviceCode](DatxHeader& h) {
            h.deviceCode = deviceCode;
            h.serialDigits = {1, 4, 0, 0, 3};
            h.serialKnown = true;
        });
        device.setBatteryVoltage(4.05f);
        device.setFtdiConnected(true);
        device.setKivConnected(true);
        device.setDeviceInfoRead(true);
        device.setRecordingInfoRead(true);
        RecordingInfo& info = device.getRecordingInfo();
        info.setup(device.getHeader());
        DatxHeader& header = info.getHeader(0);
        header.fileCode = "CODE1";
        header.startSector = 3;
        header.stopSector = 77;
        header.startMode = 1;
        header.stopReason = 64;
        header.startDateTime = DateTime(2024, 3, 7, 9, 5, 3);
        // One day, 5 minutes and 30 seconds after the start; the duration text drops the seconds
        // and gives 1d 5m.
        header.stopDateTime = DateTime(2024, 3, 8, 9, 10, 33);
        device.prepareRecordingDownloads();
        return device;
    }

    ConnectionManager manager;
    // The moment the rows are stamped with. Its one-digit parts show that row times are written
    // day first and without leading zeros.
    DateTime time{2024, 3, 7, 9, 5, 3};
};

TEST_F(DeviceCsvLogs, DeviceThatIsNotConnectedKeepsItsIdentityOnly)
{
    AttachedDevice& device = connectedDevice(ConnectionManager::SLOT_MK4, 16);
    // Only this flag is taken back; the recording header keeps its values, so the blanks below
    // come from the missing connection and not from missing data.
    device.setKivConnected(false);
    std::vector<std::string> row = DownloadLog::row(device, time);
    ASSERT_EQ(row.size(), DownloadLog::columnTitles().size());
    EXPECT_EQ(row[0], "7/3/2024 9:5:3");
    EXPECT_EQ(row[1], device.getSerialNumber());
    EXPECT_EQ(row[kResult], "NOT CONNECTED");
    // The braces around 12 give it the type of the named constants; a list of mixed types would
    // not compile in this loop.
    for (std::size_t i : {kFilename, kFilesize, kFileCode, std::size_t{12}, kStartTime, kDuration, kStartCondition,
                          kStopCondition})
        EXPECT_EQ(row[i], "") << DownloadLog::columnTitles()[i];
    // The sector columns fall back to 0 and not to an empty text.
    EXPECT_EQ(row[kStartSector], "0");
    EXPECT_EQ(row[kStopSector], "0");
    EXPECT_EQ(row[5], "motiKIV4uC");
    EXPECT_EQ(row[7], "4.05V");
    // Location 0x21 written in decimal, followed by the FTDI index 3 given in connectedDevice.
    EXPECT_EQ(row[8], "33");
    EXPECT_EQ(row[9], "3");

    // A failed download takes precedence over the missing connection, which is still in force
    // here.
    device.setCurrentRecordingDownloadState(DL_STATE_FAILED);
    EXPECT_EQ(DownloadLog::row(device, time)[kResult], "FAILED");
}

TEST_F(DeviceCsvLogs, ResultFollowsTheDownloadState)
{
    AttachedDevice& device = connectedDevice(ConnectionManager::SLOT_MK4, 16);
    // The texts are easily confused: IGNORED stands for a download that never started or has not
    // ended, while DL_STATE_IGNORE reads NOT_DOWNLOADED.
    const struct {
        int state;
        const char* result;
    } cases[] = {{DL_STATE_NONE, "IGNORED"},         {DL_STATE_IN_PROGRESS, "IGNORED"},
                 {DL_STATE_SUCCESSFUL, "SUCCESS"},   {DL_STATE_FAILED, "FAILED"},
                 {DL_STATE_CANCELLED, "CANCELLED"},  {DL_STATE_IGNORE, "NOT_DOWNLOADED"},
                 {DL_STATE_FILE_CREATION_ERROR, "FILE CREATION ERROR"}};
    for (const auto& c : cases) {
        // Preparing again gives each case a fresh state, so that none depends on the end state of
        // the case before.
        device.prepareRecordingDownloads();
        device.setCurrentRecordingDownloadState(c.state);
        EXPECT_EQ(DownloadLog::resultText(device), c.result) << c.state;
    }
}

TEST_F(DeviceCsvLogs, DownloadedLapTacHasNoTimesButItsCodesAndSectors)
{
    AttachedDevice& device = connectedDevice(ConnectionManager::SLOT_LAPTAC, 6);
    device.setCurrentRecordingDownloadState(DL_STATE_SUCCESSFUL);
    const std::vector<std::string> row = DownloadLog::row(device, time);
    EXPECT_EQ(row[kResult], "SUCCESS");
    EXPECT_EQ(row[5], "LapTAC");
    EXPECT_EQ(row[kFileCode], "CODE1");
    // The header does hold times and start and stop codes, set by connectedDevice; for this family
    // the row leaves them out even after a successful download.
    for (std::size_t i : {kStartTime, kDuration, kStartCondition, kStopCondition})
        EXPECT_EQ(row[i], "") << DownloadLog::columnTitles()[i];
    EXPECT_EQ(row[kStartSector], "3");
    EXPECT_EQ(row[kStopSector], "77");
    // No file was written: name and size stay empty.
    EXPECT_EQ(row[kFilename], "");

    // The counterpart: an MK4 with the same header values does show times, duration and start
    // condition.
    AttachedDevice& mk4 = connectedDevice(ConnectionManager::SLOT_MK4, 16);
    mk4.setCurrentRecordingDownloadState(DL_STATE_SUCCESSFUL);
    const std::vector<std::string> mk4Row = DownloadLog::row(mk4, time);
    EXPECT_EQ(mk4Row[kStartTime], "7/3/2024 9:5:3");
    EXPECT_EQ(mk4Row[kDuration], "1d 5m");
    EXPECT_EQ(mk4Row[kStartCondition], mk4.getRecordingInfo().getHeader(0).getStartModeString());
}

TEST_F(DeviceCsvLogs, TextsOfSizesDurationsAndCodes)
{
    EXPECT_EQ(DownloadLog::fileSizeText(2048), "2KB");
    // Sizes round up to whole KB, so one byte over 2048 already counts as 3KB.
    EXPECT_EQ(DownloadLog::fileSizeText(2049), "3KB");
    EXPECT_EQ(DownloadLog::fileSizeText(0), "0KB");
    // The arguments are days, hours and minutes. Days and hours are left out when zero, but
    // minutes are always written, so that a zero duration still gives a text.
    EXPECT_EQ(DownloadLog::durationText(1, 0, 5), "1d 5m");
    EXPECT_EQ(DownloadLog::durationText(0, 3, 0), "3h 0m");
    EXPECT_EQ(DownloadLog::durationText(0, 0, 0), "0m");
    EXPECT_EQ(DownloadLog::deviceCodeText(15), "motiKIV3uC");
    EXPECT_EQ(DownloadLog::deviceCodeText(41), "ROQ");
    // Codes 18 and 12 belong to devices the manager can hold, yet they have no name here and give
    // an empty text.
    EXPECT_EQ(DownloadLog::deviceCodeText(18), "");
    EXPECT_EQ(DownloadLog::deviceCodeText(12), "");
    // 90000 / 86400 is 1.041666..., written with six significant digits; a whole number of days
    // has no decimals.
    EXPECT_EQ(RecordingSetupLog::durationDaysText(90000), "1.04167");
    EXPECT_EQ(RecordingSetupLog::durationDaysText(604800), "7");
    EXPECT_EQ(RecordingSetupLog::startConditionText(0), "Triggered");
    EXPECT_EQ(RecordingSetupLog::startConditionText(2), "Programmed time");
    // Numbers without a text of their own end in a fallback: undefined for start conditions, plain
    // FAILED for results.
    EXPECT_EQ(RecordingSetupLog::startConditionText(3), "undefined");
    EXPECT_EQ(RecordingSetupLog::resultText(4), "FAILED BATTERY CHECK");
    EXPECT_EQ(RecordingSetupLog::resultText(5), "FAILED NOT CONNECTED");
    EXPECT_EQ(RecordingSetupLog::resultText(9), "FAILED");
    EXPECT_EQ(DeviceLogCsvFile::datePart(DateTime(2024, 3, 7, 0, 0, 0)), "20240307");
}

TEST_F(DeviceCsvLogs, SetupRowOfAnUnprogrammedFamily)
{
    AttachedDevice& device = connectedDevice(ConnectionManager::SLOT_LAPTAC, 6);
    device.setFileCode("LAP-1");
    ProgrammingManager settings;
    settings.durationSeconds = 90000;
    const std::vector<std::string> row = RecordingSetupLog::row(device, settings, time);
    ASSERT_EQ(row.size(), RecordingSetupLog::columnTitles().size());
    EXPECT_EQ(row[2], "NOT PROGRAMMED");
    // The setup log takes the file code set on the device, not the CODE1 in the header of the
    // stored recording.
    EXPECT_EQ(row[6], "LAP-1");
    // With an immediate start the start column shows the time passed in for the row.
    EXPECT_EQ(row[7], "7/3/2024 9:5:3");
    EXPECT_EQ(row[8], "1.04167");
    EXPECT_EQ(row[9], "Immediate");
    EXPECT_EQ(row[10], "20");
    EXPECT_EQ(row[11], "8");
    EXPECT_EQ(row[12], "+/-2g");
}

TEST_F(DeviceCsvLogs, HeaderOnlyWhenTheFileIsNew)
{
    connectedDevice(ConnectionManager::SLOT_MICRO, 15);
    connectedDevice(ConnectionManager::SLOT_MK4, 16);
    test::TempFolder folder;
    DownloadLog(manager, folder.str() + "/").write();
    DownloadLog(manager, folder.str() + "/").write();
    ProgrammingManager settings;
    settings.writeRecordingSetupLog(manager, folder.str() + "/");
    const std::vector<std::string> lines =
        readLines(testing_support::todaysLog(folder.path(), DownloadLog::kFilePrefix));
    // Two heading lines, then two device rows for each of the two writes: 2 + 2 + 2. Headings
    // written again would make it 8.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "sep=;");
    EXPECT_EQ(lines[1].substr(0, 25), "Time;Serial Number;Result");
    EXPECT_NE(lines[2].substr(0, 4), "sep=");
    EXPECT_NE(lines[4].substr(0, 4), "Time");
    // The setup log was written once, which gives two heading lines and two rows. Its own file
    // prefix keeps it apart from the download log in the same folder.
    EXPECT_EQ(readLines(testing_support::todaysLog(folder.path(), RecordingSetupLog::kFilePrefix)).size(), 4u);

    // A folder that is not there: nothing written, nothing thrown.
    EXPECT_NO_THROW(DownloadLog(manager, folder.str() + "/missing/").write());
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "missing"));
}

}  // namespace
}  // namespace kiv
