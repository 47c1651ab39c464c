// The log tables fed with what a real (emulated) device road leaves in KivUsbManager: three
// loggers in a motiDOCK are connected, battery-tested, downloaded and programmed, and after
// each job the records go to the tables as the workflow saves them. Each export must hold
// every stored record with the keys, in the order and with the values the upload expects.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <QJsonObject>

#include "connect_qt/DB/KivConnectDbTables.h"
#include "tests/connect/DataSources/DeviceRoadFixture.h"
#include "tests/connect_qt/DB/LogDatabaseFixture.h"

namespace kiv {
namespace {

using testing_support::keysInOrder;
using testing_support::parseArray;
using Keys = std::vector<std::string>;

// These lists hold the keys in written order and are compared with keysInOrder. A QJsonObject
// sorts its keys, so a parsed export could not show a wrong order.
const Keys kBatteryKeys = {"serial", "time", "battery", "event"};
// The session number comes before the time and is also the second key of this table.
const Keys kBatteryChargeKeys = {"serial",          "sessionNum",         "time",
                                 "totalSessionSeconds", "constantCurrentSeconds", "trickleVoltageSeconds",
                                 "startingVoltage"};
const Keys kBootloadKeys = {"serial", "startTime", "stopTime", "bootloadResult", "originalFirmware", "newFirmware"};
// The export has its own names and order: the column local_device_time appears as deviceTime, and
// serial comes first although the table is created with time in front.
const Keys kConnectionKeys = {"serial",   "time",       "connectionStage", "firmware", "memoryEmpty",
                              "badStop",  "accelStuck", "watchdog",        "deviceTime", "setupHistoryNumber",
                              "accelX",   "accelY",     "accelZ",          "accelError"};
// The first ten keys must stay the same as in the download list, because deviceKeys fills them for
// both.
const Keys kSetupKeys = {"serial",        "time",          "softwareVersion",   "firmwareVersion",
                         "deviceType",    "deviceCode",    "deviceFamily",      "motidock",
                         "motidockSerial", "usbLocation",  "programmingResult", "recordingStartCondition",
                         "recordingId",   "recordingStartTime", "recordingStartSecondsOffset", "recordingDuration",
                         "samplingFrequency", "numBits",   "sensitivity",       "compressionBits",
                         "batteryDrain",  "kivtransferEnabled"};
const Keys kDownloadKeys = {"serial",         "time",           "softwareVersion",   "firmwareVersion",
                            "deviceType",     "deviceCode",     "deviceFamily",      "motidock",
                            "motidockSerial", "usbLocation",    "downloadResult",    "recordingStartCondition",
                            "recordingStopCondition", "fileSize", "recordingId",     "downloadId",
                            "recordingStartTime", "recordingStartSecondsOffset", "recordingDuration",
                            "recordingDurationOnSetup", "startSector", "stopSector", "samplingFrequency",
                            "numBits",        "sensitivity",    "compressionBits"};
// Export names and column names differ here too: recoringStartTime is exported as
// recordingStartTime, and both dice face keys end in Faces while their columns end in Face.
const Keys kValidationKeys = {"serial",         "time",           "validationResultCode", "recordingStartTime",
                              "dailyTotalHours", "dailyWearHours", "dailyStuckHours",     "dominantSteppingDiceFaces",
                              "numDominantSteppingDiceFaceChanges", "dominantSittingDiceFaces"};

// Handed to the tables once through setSoftwareVersion and then expected in each setup and
// download row; the expected value is taken from here and not from a record.
const char* const kSoftware = "KIVtransfer v1.0.6.19";

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

// A QJsonDocument can only hold an array or an object, so the single value is wrapped in an array:
// the number 5 is shown as [5].
std::string show(const QJsonValue& value)
{
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
}

// The export reads every stored number back as signed 32-bit.
int n(std::int64_t value)
{
    // A field holding 4294967295 is therefore expected as -1, while values up to 2147483647 stay
    // as they are.
    return static_cast<std::int32_t>(value);
}

// The export writes hundredths, so the reading is rounded the same way before it is compared:
// 3.456 becomes 345.6, then 346, then 3.46.
QJsonObject expected(const BatteryLogRecord& r)
{
    return {{"serial", q(r.getSerial())}, {"time", q(r.getTimeText())},
            {"battery", std::round(r.getBattery() * 100.0) / 100.0}, {"event", n(r.getEvent())}};
}

// These overloads are picked by record type, which lets expectExport handle all tables with one
// template. A new record type needs its own overload before that template will compile for it.
QJsonObject expected(const BatteryChargeLogRecord& r)
{
    return {{"serial", q(r.getSerial())},
            {"sessionNum", n(r.getSessionNum())},
            {"time", q(r.getTimeText())},
            {"totalSessionSeconds", n(r.getTotalSessionSeconds())},
            {"constantCurrentSeconds", n(r.getConstantCurrentSeconds())},
            {"trickleVoltageSeconds", n(r.getTrickleVoltageSeconds())},
            {"startingVoltage", n(r.getStartingVoltage())}};
}

QJsonObject expected(const BootloadLogRecord& r)
{
    return {{"serial", q(r.getSerial())},          {"startTime", q(r.getStartTimeText())},
            {"stopTime", q(r.getStopTimeText())},  {"bootloadResult", n(r.getBootloadResult())},
            {"originalFirmware", n(r.getOriginalFirmware())}, {"newFirmware", n(r.getNewFirmware())}};
}

QJsonObject expected(const ConnectionLogRecord& r)
{
    return {{"serial", q(r.getSerial())},
            {"time", q(r.getTimeText())},
            {"connectionStage", n(r.getConnectionStage())},
            {"firmware", n(r.getFirmware())},
            {"memoryEmpty", n(r.getMemoryEmpty())},
            {"badStop", r.getBadStop()},
            {"accelStuck", r.getAccelStuck()},
            {"watchdog", n(r.getWatchdog())},
            {"deviceTime", q(r.getLocalDeviceTimeText())},
            {"setupHistoryNumber", n(r.getSetupHistoryNumber())},
            {"accelX", r.getAccelValues()[0]},
            {"accelY", r.getAccelValues()[1]},
            {"accelZ", r.getAccelValues()[2]},
            {"accelError", n(r.getAccelError())}};
}

// The first ten keys, which setups and downloads share.
template <typename Record>
QJsonObject deviceKeys(const Record& r)
{
    // The order in this initialiser does not matter, since QJsonObject sorts its keys. The written
    // order is checked against the key lists only.
    return {{"serial", q(r.getSerial())},
            {"time", q(r.getTimeText())},
            {"softwareVersion", kSoftware},
            {"firmwareVersion", n(r.getFirmware())},
            {"deviceType", q(r.getDeviceType())},
            {"deviceCode", q(r.getDeviceCode())},
            {"deviceFamily", q(r.getDeviceFamily())},
            {"motidock", r.getMotiDockConnected()},
            {"motidockSerial", q(r.getMotiDockSerial())},
            {"usbLocation", n(r.getUsbLocation())}};
}

QJsonObject expected(const SetupLogRecord& r)
{
    // Ten shared keys and twelve more give the 22 of kSetupKeys. A key missing here would leave
    // its value unchecked, because the comparison walks through the expected object.
    QJsonObject o = deviceKeys(r);
    o["programmingResult"] = n(r.getProgrammingResult());
    o["recordingStartCondition"] = n(r.getRecordingStartCondition());
    o["recordingId"] = q(r.getRecordingId());
    o["recordingStartTime"] = q(r.getRecordingStartTimeText());
    o["recordingStartSecondsOffset"] = n(r.getRecordingStartSecondsOffset());
    o["recordingDuration"] = n(r.getRecordingDuration());
    o["samplingFrequency"] = n(r.getSamplingFrequency());
    o["numBits"] = n(r.getNumBits());
    o["sensitivity"] = n(r.getSensitivity());
    o["compressionBits"] = n(r.getCompressionBits());
    o["batteryDrain"] = r.getBatteryDrain();
    o["kivtransferEnabled"] = r.getKivTransferEnabled();
    return o;
}

QJsonObject expected(const RecordingDownloadLogRecord& r)
{
    // Ten shared keys and sixteen more give the 26 of kDownloadKeys, so a new column needs both an
    // entry in that list and a line here.
    QJsonObject o = deviceKeys(r);
    o["downloadResult"] = n(r.getDownloadResult());
    o["recordingStartCondition"] = n(r.getRecordingStartCondition());
    o["recordingStopCondition"] = n(r.getRecordingStopCondition());
    o["fileSize"] = n(r.getFileSize());
    o["recordingId"] = q(r.getRecordingId());
    o["downloadId"] = q(r.getDownloadId());
    o["recordingStartTime"] = q(r.getRecordingStartTimeText());
    o["recordingStartSecondsOffset"] = n(r.getRecordingStartSecondsOffset());
    o["recordingDuration"] = n(r.getRecordingDuration());
    o["recordingDurationOnSetup"] = n(r.getRecordingDurationOnSetup());
    o["startSector"] = n(r.getStartSector());
    o["stopSector"] = n(r.getStopSector());
    o["samplingFrequency"] = n(r.getSamplingFrequency());
    o["numBits"] = n(r.getNumBits());
    o["sensitivity"] = n(r.getSensitivity());
    o["compressionBits"] = n(r.getCompressionBits());
    return o;
}

QJsonObject expected(const RecordingValidationLogRecord& r)
{
    // The daily hours and dice faces are stored as text, so they are compared as strings and not
    // number by number.
    return {{"serial", q(r.getSerial())},
            {"time", q(r.getTimeText())},
            {"validationResultCode", n(r.getValidationResultCode())},
            {"recordingStartTime", q(r.getRecordingStartTimeText())},
            {"dailyTotalHours", q(r.getDailyTotalHours())},
            {"dailyWearHours", q(r.getDailyWearHours())},
            {"dailyStuckHours", q(r.getDailyStuckHours())},
            {"dominantSteppingDiceFaces", q(r.getDominantSteppingDiceFace())},
            {"numDominantSteppingDiceFaceChanges", q(r.getNumDominantSteppingDiceFaceChanges())},
            {"dominantSittingDiceFaces", q(r.getDominantSittingDiceFace())}};
}

// Collects a copy of everything the device jobs recorded, next to the tables those records are
// saved to, so that the exports can be compared with the copies at the end.
class LogTablesOnTheRoad : public testing_support::DeviceRoadFixture {
protected:
    LogTablesOnTheRoad()
    {
        tables.initialiseTables(database.manager.get());
        // Set before the first save, because the setup and download rows carry this text.
        tables.setSoftwareVersion(kSoftware);
    }

    // What the workflow does at the end of a job: everything the jobs collected goes to the
    // tables, and the vectors are left empty.
    void saveJobRecords()
    {
        // A reference and not a copy: the save has to empty the manager's own vectors, or the next
        // job would add to records that are already stored and the copies below would hold them
        // twice.
        DeviceLogRecords& records = usbManager->getLogRecords();
        // Copied before the save, which leaves the vectors empty when it succeeds.
        append(battery, records.battery);
        append(setups, records.recordingSetup);
        append(downloads, records.recordingDownload);
        // Nothing is copied from these three vectors. If a job began to fill one of them, its
        // records would reach the tables without being compared, and this line would show it.
        EXPECT_TRUE(records.batteryCharge.empty() && records.bootload.empty() && records.connection.empty());
        tables.saveAllToDB(records);
        // A failed save only logs a warning and keeps its records, so empty vectors are the sign
        // that everything was written.
        EXPECT_TRUE(records.battery.empty() && records.recordingSetup.empty() && records.recordingDownload.empty());
    }

    template <typename Record>
    static void append(std::vector<Record>& to, const std::vector<Record>& from)
    {
        to.insert(to.end(), from.begin(), from.end());
    }

    // Has to stay above the tables: it is built first and destroyed last, so the manager they
    // point to outlives them.
    testing_support::LogDatabase database;
    KivConnectDbTables tables{database.manager.get()};
    std::vector<BatteryLogRecord> battery;
    std::vector<SetupLogRecord> setups;
    std::vector<RecordingDownloadLogRecord> downloads;
};

// The export holds one object per stored key (serial and the table's second key column), with
// the table's keys in order and the record's values.
template <typename Record, typename SecondKey>
void expectExport(LogDB& table, const std::vector<Record>& records, const Keys& keys, const char* secondKey,
                  SecondKey secondKeyOf)
{
    SCOPED_TRACE(table.getTableName());
    const QByteArray json = table.toJson();
    // An empty export skips this loop without complaint; the size check further down catches that
    // case.
    for (const Keys& objectKeys : keysInOrder(json))
        EXPECT_EQ(objectKeys, keys);
    // Both sides are looked up by key, so the order of the rows does not matter.
    std::map<std::pair<QString, QString>, QJsonObject> stored;
    for (const QJsonValue& row : parseArray(json)) {
        const QJsonObject object = row.toObject();
        // toVariant is needed because toString on a JSON number returns an empty string. Through
        // the variant, session 7 becomes the text 7, the same as std::to_string gives.
        stored[{object["serial"].toString(), object[secondKey].toVariant().toString()}] = object;
    }
    std::map<std::pair<QString, QString>, QJsonObject> wanted;
    // insert keeps the first of two records with the same key, just as the table keeps the row it
    // already has. Assigning with the index operator would keep the last one and expect the wrong
    // values.
    for (const Record& record : records)
        wanted.insert({{q(record.getSerial()), q(secondKeyOf(record))}, expected(record)});
    // Equal sizes here and a match for each wanted key below together rule out extra rows.
    ASSERT_EQ(stored.size(), wanted.size());
    for (const auto& [key, object] : wanted) {
        ASSERT_TRUE(stored.count(key)) << key.first.toStdString() << " " << key.second.toStdString();
        const QJsonObject& got = stored[key];
        // Only the wanted keys are visited. A key that should not be there is caught by the
        // comparison with the key list above.
        for (auto it = object.begin(); it != object.end(); ++it) {
            // The reading has gone through a float and a short decimal text, so it gets a small
            // tolerance. Everything else must be equal in type as well as value, so a number
            // exported as a string fails.
            if (it.key() == "battery")
                EXPECT_NEAR(got[it.key()].toDouble(), it.value().toDouble(), 1e-6);
            else
                EXPECT_TRUE(got[it.key()] == it.value())
                    << it.key().toStdString() << ": " << show(got[it.key()]) << " where " << show(it.value());
        }
    }
    // Two exported rows with the same key would have merged into one map entry above; counting the
    // rows in the table itself shows them.
    EXPECT_EQ(table.count(), static_cast<int>(wanted.size()));
}

// A generic lambda, so it fits each record type that has getTimeText. Bootload records are keyed
// by their start time and pass a lambda of their own.
auto timeOf = [](const auto& record) { return record.getTimeText(); };

TEST_F(LogTablesOnTheRoad, EveryTableExportsWhatTheJobsRecorded)
{
    // The dock is plugged in before connect, and each later job works on the devices that connect
    // found.
    plugDockOfThree();
    connect();
    saveJobRecords();
    // The job is given as a pair of members, one that starts the thread and one that tells when it
    // is done. No save follows here, so whatever the test recorded would go out with the records
    // of the download.
    ASSERT_TRUE(runJob(&KivUsbManager::startThread_BatteryTest, &KivUsbManager::checkThreadComplete_BatteryTest));
    download();
    saveJobRecords();
    program("ROAD");
    saveJobRecords();
    // Connection, battery test (none of its own), download profile and programming readings.
    EXPECT_GT(battery.size(), 2 * devices().size());
    // Exactly one record per device: a job that recorded a device twice, or left one out, would
    // fail here before any export is compared.
    ASSERT_EQ(downloads.size(), devices().size());
    ASSERT_EQ(setups.size(), devices().size());

    // The verification records, as the workflow builds them from the downloaded recordings.
    std::vector<RecordingValidationLogRecord> validations;
    for (AttachedDevice* device : devices()) {
        RecordingValidationLogRecord record;
        DateTime now;
        now.setToNow();
        // The three records may well get the same time. Their serials differ, so their keys still
        // do.
        record.setTime(now);
        record.setSerial(device->getSerialNumber());
        // Index 0 is the first recording on the device.
        record.setRecordingStartTime(device->getRecordingInfo().getHeader(0).startDateTime);
        record.setValidationResultCode(2);
        record.appendDailyHours(0.1f, 0.0f, 0.0f);
        record.appendDiceFaces(0, 0, 3);
        validations.push_back(record);
    }
    // The save empties the vector it is given, so a copy is handed over and the original stays for
    // the comparison.
    std::vector<RecordingValidationLogRecord> toSave = validations;
    tables.saveRecordingValidationsToDB(toSave);
    EXPECT_TRUE(toSave.empty());

    // The device layer never makes these three; a record each shows their tables all the same.
    DeviceLogRecords others;
    const std::string serial = devices()[0]->getSerialNumber();
    others.batteryCharge.push_back({7, DateTime(2024, 3, 1, 9, 0, 0), serial, 5400, 3600, 1800, 3900});
    others.bootload.push_back({DateTime(2024, 3, 1, 9, 0, 0), DateTime(2024, 3, 1, 9, 2, 5), serial, 6, 300, 301});
    ConnectionLogRecord connection;
    connection.time = DateTime(2024, 3, 1, 9, 3, 0);
    connection.serial = serial;
    connection.connectionStage = 8;
    connection.firmware = 301;
    connection.badStop = 1;
    connection.localDeviceTime = DateTime(2024, 3, 1, 9, 2, 59);
    // 65535 does not fit a signed 16-bit number; it has to come back as 65535 and not as -1.
    connection.accelValues = {65535, 512, 0};
    others.connection.push_back(connection);
    // Taken before the save for the same reason as the validations: afterwards the vectors are
    // empty and there would be nothing to compare with.
    const DeviceLogRecords othersSaved = others;
    // The battery, setup and download vectors are empty in this set, so the rows saved from the
    // jobs are not touched.
    tables.saveAllToDB(others);

    // All exports are read after the last save, so each one must hold the rows of all jobs
    // together and not just those of the latest.
    expectExport(*tables.getBatteryDB(), battery, kBatteryKeys, "time", timeOf);
    expectExport(*tables.getRecordingDownloadsDB(), downloads, kDownloadKeys, "time", timeOf);
    expectExport(*tables.getSetupsDB(), setups, kSetupKeys, "time", timeOf);
    expectExport(*tables.getRecordingValidationDB(), validations, kValidationKeys, "time", timeOf);
    // The second key is a number here, so it is turned into text to match the form in which
    // expectExport reads it from the row.
    expectExport(*tables.getBatteryChargeDB(), othersSaved.batteryCharge, kBatteryChargeKeys, "sessionNum",
                 [](const BatteryChargeLogRecord& r) { return std::to_string(r.getSessionNum()); });
    expectExport(*tables.getBootloadsDB(), othersSaved.bootload, kBootloadKeys, "startTime",
                 [](const BootloadLogRecord& r) { return r.getStartTimeText(); });
    expectExport(*tables.getConnectionsDB(), othersSaved.connection, kConnectionKeys, "time", timeOf);

    // The download rows carry the dock and the files as the road left them.
    for (const RecordingDownloadLogRecord& record : downloads) {
        // The comparison above only shows that the export equals the records. These checks look at
        // the records themselves, which could otherwise be wrong in the same way on both sides.
        EXPECT_EQ(record.getMotiDockSerial(), "DOCK-1");
        EXPECT_EQ(record.getDownloadResult(), 1);
        EXPECT_GT(record.getFileSize(), 0);
    }
}

}  // namespace
}  // namespace kiv
