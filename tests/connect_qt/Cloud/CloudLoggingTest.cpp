#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

#include "base/Log.h"
#include "connect_qt/Cloud/API_ConnectionsLog.h"
#include "connect_qt/Cloud/CloudLogging.h"
#include "ui_common/Cloud/CloudRequestUtility.h"
#include "connect_qt/DB/KivConnectDbTables.h"
#include "tests/connect_qt/DB/LogDatabaseFixture.h"
#include "tests/ui_common/Cloud/StandinCloud.h"
#include "ui_common/Cloud/CloudService.h"

namespace kiv {
namespace {

using test::StandinCloud;
using test::waitUntil;

constexpr const char* kConnections = "/api/logs/connections_log";

class CloudLoggingTest : public testing::Test {
protected:
    void SetUp() override
    {
        registerCommsFailureMetaType();
        tables.initialiseTables(database.manager.get());
        token = cloud.issueAccessToken();
    }

    // nextSecond carries on from call to call, so rows saved by different calls in one test have
    // different times. It goes straight into the seconds field, which leaves room for 60 rows per
    // test.
    void saveConnections(int n)
    {
        DeviceLogRecords records;
        for (int i = 0; i < n; ++i) {
            ConnectionLogRecord r;
            r.time = DateTime(2026, 12, 1, 9, 0, nextSecond++);
            // The quotation marks in the serial have to be escaped in the JSON export, or the body
            // could not be parsed back.
            r.serial = "MK4_\"7\"";
            r.connectionStage = 8;
            records.connection.push_back(r);
        }
        tables.saveConnectionValuesToDB(records);
    }

    // The request index counts per path, from 0 for the first one sent. A body that isn't a JSON
    // object with a log array gives an empty array, which the size checks then catch.
    QJsonArray rowsSentTo(const QString& path, int request = 0)
    {
        const QJsonObject sent = cloud.requestsTo(path).at(request).toObject();
        return QJsonDocument::fromJson(sent.value("body").toString().toUtf8()).object().value("log").toArray();
    }

    StandinCloud cloud;
    testing_support::LogDatabase database;
    // The tables use the manager of the database and logging refers to the tables, so these
    // members have to be declared in this order.
    KivConnectDbTables tables{database.manager.get()};
    CloudLogging logging{tables};
    QNetworkAccessManager manager;
    QString token;
    int nextSecond = 0;
};

TEST_F(CloudLoggingTest, EmptyTablesMakeNoRequest)
{
    QSignalSpy offline(&logging, &CloudLogging::notifyOffline);
    logging.uploadAllLogs(manager, token);
    QTest::qWait(200);
    EXPECT_TRUE(cloud.requests().isEmpty());
    EXPECT_EQ(offline.count(), 0);
}

TEST_F(CloudLoggingTest, ATableIsSentAndClearedOnceTheCloudHasIt)
{
    saveConnections(3);
    log::ScopedObserver observer;
    QSignalSpy offline(&logging, &CloudLogging::notifyOffline);
    logging.uploadAllLogs(manager, token);
    ASSERT_TRUE(offline.wait(5'000));
    // notifyOffline reports success too: false means that the cloud was reached.
    EXPECT_FALSE(offline.at(0).at(0).toBool());
    ASSERT_EQ(cloud.requests().size(), 1);
    const QJsonObject request = cloud.requestsTo(kConnections).at(0).toObject();
    EXPECT_EQ(request.value("method").toString(), "POST");
    EXPECT_EQ(request.value("headers").toObject().value("authorization").toString(), "Bearer " + token);
    const QJsonArray rows = rowsSentTo(kConnections);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.at(0).toObject().value("serial").toString(), "MK4_\"7\"");
    EXPECT_EQ(tables.getConnectionsDB()->count(), 0);
    EXPECT_TRUE(observer.contains(log::Level::INFO, "Uploaded 3 connection logs"));
}

TEST_F(CloudLoggingTest, AFailedUploadKeepsEveryRowForTheNextOne)
{
    struct Case {
        const char* name;
        QJsonObject answer;
    } cases[] = {
        {"HTTP 500", {{"status", 500}, {"body", "{}"}}},
        {"empty body", {{"status", 200}, {"body", ""}}},
        {"no answer", {{"never_answer", true}}},
        // What a captive portal or a proxy sends in the cloud's place: the rows reached nobody.
        {"an HTML page", {{"status", 200}, {"body", "<!DOCTYPE html><html><body>Sign in</body></html>"},
                          {"headers", QJsonObject{{"Content-Type", "text/html; charset=utf-8"}}}}},
        {"a redirect", {{"status", 302}, {"body", "Found"},
                        {"headers", QJsonObject{{"Location", "http://127.0.0.1:9/portal"}}}}},
        {"an XHTML page called text", {{"status", 200}, {"body", "<?xml version=\"1.0\"?><html/>"},
                                       {"headers", QJsonObject{{"Content-Type", "text/plain"}}}}},
    };
    // The battery values have a request class of their own; the other tables share one.
    struct Table {
        const char* path;
        std::function<void()> saveTwoRows;
        std::function<int()> rows;
    } uploads[] = {
        {kConnections, [&] { saveConnections(2); }, [&] { return tables.getConnectionsDB()->count(); }},
        {"/api/battery_log",
         [&] {
             DeviceLogRecords records;
             for (int i = 0; i < 2; ++i)
                 records.battery.emplace_back(DateTime(2026, 12, 1, 10, 0, nextSecond++), "MK4_1", 3.9f, 0);
             tables.saveAllToDB(records);
         },
         [&] { return tables.getBatteryDB()->count(); }},
    };
    // The two rows are saved once per table and then go through every failing answer, so a row
    // lost in one case is missed in the next.
    for (const Table& table : uploads) {
        table.saveTwoRows();
        // A short time-out ends the case without an answer after a second.
        CloudService::setTransferTimeoutMs(1'000);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(table.path) + ": " + c.name);
            cloud.script(table.path, c.answer);
            QSignalSpy offline(&logging, &CloudLogging::notifyOffline);
            const int before = cloud.requestsTo(table.path).size();
            logging.uploadAllLogs(manager, token);
            ASSERT_TRUE(waitUntil([&] { return cloud.requestsTo(table.path).size() == before + 1; }));
            // Past the reply, or the transfer time-out.
            ASSERT_TRUE(waitUntil([&] { return !logging.uploading(); }));
            EXPECT_EQ(table.rows(), 2);
            EXPECT_EQ(offline.count(), 0);  // reachable, just refused
            // Without this the last upload below would still get the scripted failure.
            cloud.unscript(table.path);
        }
        CloudService::setTransferTimeoutMs(CloudService::DEFAULT_TRANSFER_TIMEOUT_MS);

        // The next upload sends them, once the table's last request has ended.
        SCOPED_TRACE(table.path);
        QSignalSpy offline(&logging, &CloudLogging::notifyOffline);
        logging.uploadAllLogs(manager, token);
        ASSERT_TRUE(offline.wait(5'000));
        EXPECT_EQ(table.rows(), 0);
        EXPECT_EQ(cloud.logRowsAt(table.path).size(), 2);
    }
}

TEST_F(CloudLoggingTest, ARowSavedDuringTheUploadSurvivesAndGoesWithTheNext)
{
    saveConnections(2);
    // The delayed answer keeps the first request open while another row is saved and a second
    // upload is tried.
    cloud.script(kConnections, {{"delay", 1.0}, {"body", "{\"ok\": 1}"}, {"times", 1}});
    QSignalSpy offline(&logging, &CloudLogging::notifyOffline);
    logging.uploadAllLogs(manager, token);
    EXPECT_TRUE(logging.uploading());
    // The request has arrived with its two rows before the third is saved, so that row cannot be
    // part of it.
    ASSERT_TRUE(waitUntil([&] { return cloud.requestsTo(kConnections).size() == 1; }));
    saveConnections(1);
    // A second upload while the first is on its way sends nothing for this table.
    logging.uploadAllLogs(manager, token);
    ASSERT_TRUE(offline.wait(5'000));
    EXPECT_FALSE(logging.uploading());
    EXPECT_EQ(cloud.requestsTo(kConnections).size(), 1);
    EXPECT_EQ(rowsSentTo(kConnections, 0).size(), 2);
    // Three rows were saved and the two that were sent are deleted; clearing the whole table would
    // have lost the third.
    EXPECT_EQ(tables.getConnectionsDB()->count(), 1);

    logging.uploadAllLogs(manager, token);
    ASSERT_TRUE(offline.wait(5'000));
    ASSERT_EQ(cloud.requestsTo(kConnections).size(), 2);
    EXPECT_EQ(rowsSentTo(kConnections, 1).size(), 1);
    EXPECT_EQ(tables.getConnectionsDB()->count(), 0);
}

TEST_F(CloudLoggingTest, EachTableWithRowsGoesAndAnUnreachableCloudIsReportedPerTable)
{
    DeviceLogRecords records;
    records.battery.emplace_back(DateTime(2026, 12, 1, 10, 0, 0), "MK4_1", 3.9f, 0);
    SetupLogRecord setup;
    setup.serial = "MK4_1";
    records.recordingSetup.push_back(setup);
    tables.saveAllToDB(records);
    saveConnections(1);

    logging.uploadAllLogs(manager, token);
    ASSERT_TRUE(waitUntil([&] { return cloud.requests().size() == 3; }));
    QStringList paths;
    for (const auto& r : cloud.requests())
        paths << r.toObject().value("path").toString();
    // Several requests are on their way at once, so they may arrive in any order.
    paths.sort();
    EXPECT_EQ(paths, (QStringList{"/api/battery_log", kConnections, "/api/logs/rec_setup_log"}));
    ASSERT_TRUE(waitUntil([&] { return tables.getSetupsDB()->count() == 0 && tables.getBatteryDB()->count() == 0; }));

    saveConnections(1);
    tables.saveAllToDB(records);  // nothing left in the vectors: only the connection row
    // The .invalid domain is reserved and doesn't resolve, so the request fails without reaching a
    // server.
    CloudService::setBaseAddress("http://kiv-cloud.invalid");
    QSignalSpy offline(&logging, &CloudLogging::notifyOffline);
    logging.uploadAllLogs(manager, token);
    ASSERT_TRUE(waitUntil([&] { return offline.count() >= 1; }));
    // Only the connections table has a row, so one report is due; the pause gives a second one
    // time to appear.
    QTest::qWait(200);
    ASSERT_EQ(offline.count(), 1);
    EXPECT_TRUE(offline.at(0).at(0).toBool());
    EXPECT_EQ(tables.getConnectionsDB()->count(), 1);
    CloudService::setBaseAddress(cloud.baseAddress());
}

TEST_F(CloudLoggingTest, AnExportThatIsNotAnArrayIsRefusedBeforeAnythingIsSent)
{
    API_ConnectionsLog request;
    // Well-formed JSON is not enough: {} and null are no arrays, and [1, 2 is cut off. The
    // exception comes out of sendLog itself.
    for (const char* text : {"", "{}", "[1, 2", "null"})
        EXPECT_THROW(request.sendLog(manager, token, text), CloudRequestUtility::InvalidJson) << text;
    QTest::qWait(100);
    EXPECT_TRUE(cloud.requests().isEmpty());
}

}  // namespace
}  // namespace kiv
