#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

#include "base/Log.h"
#include "tests/support/TempFolder.h"
#include "tests/ui_common/Cloud/StandinCloud.h"
#include "tests/ui_common/Utilities/TestLogFiles.h"
#include "ui_common/Cloud/API/API_ErrorLogEntries.h"
#include "ui_common/Cloud/API/API_ErrorLogFiles.h"
#include "ui_common/Utilities/LogFileInfo.h"

using namespace kiv;
using kiv::test::logEntry;
using kiv::test::StandinCloud;
using kiv::test::TempFolder;

namespace {

class ErrorLogUploadTest : public testing::Test {
protected:
    // A spy keeps signal arguments as QVariants, from which the tests read CommsFailure back, so
    // the type is registered before any spy exists.
    void SetUp() override { registerCommsFailureMetaType(); }

    LogFileInfo log(const std::string& name, const std::string& tool, const std::string& body)
    {
        const auto file = kiv::test::writeLog(folder.path() / name, kiv::test::logText(tool, "1.0.6.19", body), 5);
        LogFileInfo info;
        info.parse(QString::fromStdString(file.string()));
        // Set after parse(), so that this fixed time is the one that stands; its 5 ms appear as
        // ".005" in the rows checked below.
        info.setDateTime(QDateTime(QDate(2026, 12, 1), QTime(10, 0, 0, 5)));
        return info;
    }

    // Declared first: the service address is set before the other members are built, and the
    // server outlives them.
    StandinCloud cloud;
    TempFolder folder;
    QNetworkAccessManager manager;
    API_ErrorLogEntries entries;
    API_ErrorLogFiles files;
};

TEST_F(ErrorLogUploadTest, EveryErrorLineBecomesAnEntryAndEveryLogAFilePart)
{
    const QList<LogFileInfo> logs{
        log("a.log", "KIVtransfer",
            logEntry("WARNING", "first") + logEntry("WARNING", "second") + logEntry("INFO", "STACKDUMP x")),
        log("b.log", "KIVconnect", logEntry("INFO", "nothing wrong")),
    };
    // The stand-in would refuse the made-up token.
    cloud.script("/api/logs/software_error_entries", {{"body", "{}"}});
    cloud.script("/api/logs/software_error_log_files", {{"body", "ok"}});
    entries.setClientNumber(4001);
    QSignalSpy sent(&entries, &API_ErrorLogEntries::uploadErrorLogsSuccess);
    entries.uploadErrorLogs(manager, "T", logs);
    ASSERT_TRUE(sent.wait(5'000));
    const QJsonObject request = cloud.requestsTo("/api/logs/software_error_entries").at(0).toObject();
    // The recorded body is text, so the JSON sent by the uploader is parsed a second time here.
    const QJsonArray rows =
        QJsonDocument::fromJson(request.value("body").toString().toUtf8()).object().value("log").toArray();
    ASSERT_EQ(rows.size(), 3);
    // Both WARNING entries give code 1 and the INFO entry with STACKDUMP gives 2. The plain INFO
    // entry of b.log gives no row, hence three rows from four entries.
    const int codes[] = {1, 1, 2};
    for (int i = 0; i < 3; ++i) {
        const QJsonObject row = rows.at(i).toObject();
        EXPECT_EQ(row.value("errorCode").toInt(), codes[i]);
        EXPECT_EQ(row.value("time").toString(), "2026-12-01 10:00:00.005");
        EXPECT_EQ(row.value("clientId").toInt(), 4001);
        EXPECT_EQ(row.value("platform").toString(), "win");
        EXPECT_EQ(row.value("osVersion").toString(), "12");
        EXPECT_EQ(row.value("tool").toString(), "KIVtransfer");
        EXPECT_EQ(row.value("version").toString(), "1.0.6.19");
    }
    EXPECT_THAT(rows.at(1).toObject().value("errorText").toString().toStdString(), testing::HasSubstr("second"));

    QSignalSpy uploaded(&files, &API_ErrorLogFiles::uploadErrorLogFilesSuccess);
    files.uploadErrorLogFiles(manager, "T", logs);
    ASSERT_TRUE(uploaded.wait(5'000));
    const QJsonObject filesRequest = cloud.requestsTo("/api/logs/software_error_log_files").at(0).toObject();
    // The query names the second log's tool first, while the file parts below start with the first
    // log.
    EXPECT_EQ(filesRequest.value("query").toObject().value("tool").toArray().at(0).toString(), "KIVconnect");
    const QJsonArray parts = filesRequest.value("parts").toArray();
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts.at(0).toObject().value("filename").toString(), logs[0].getPath());
    EXPECT_EQ(parts.at(0).toObject().value("headers").toObject().value("content-type").toString(), "text/plain");
}

// A JSON object counts as success even when it has no members. Valid JSON of another shape is
// INVALID_REPLY, but an empty body is REQUEST_FAILED.
TEST_F(ErrorLogUploadTest, EntryRepliesOfEveryShape)
{
    const QList<LogFileInfo> logs{log("a.log", "KIVtransfer", logEntry("WARNING", "w"))};
    const std::tuple<const char*, const char*, bool, CommsFailure> cases[] = {
        {"object", "{}", true, REQUEST_FAILED},
        {"array", "[]", false, INVALID_REPLY},
        {"empty", "", false, REQUEST_FAILED},
    };
    for (const auto& [name, body, succeeds, reason] : cases) {
        SCOPED_TRACE(name);
        cloud.script("/api/logs/software_error_entries", {{"body", body}});
        QSignalSpy sent(&entries, &API_ErrorLogEntries::uploadErrorLogsSuccess);
        QSignalSpy failed(&entries, &API_ErrorLogEntries::uploadErrorLogsFailed);
        entries.uploadErrorLogs(manager, "T", logs);
        // Waiting for either signal lets a wrong outcome fail the checks below at once instead of
        // running into the time limit.
        ASSERT_TRUE(kiv::test::waitUntil([&] { return sent.count() + failed.count() > 0; }));
        EXPECT_EQ(sent.count(), succeeds ? 1 : 0);
        if (!succeeds) {
            EXPECT_EQ(failed.at(0).at(0).value<CommsFailure>(), reason);
        }
    }
}

// An empty list gives neither a request nor a signal. One missing file holds back the whole file
// upload, a.log included.
TEST_F(ErrorLogUploadTest, NothingGoesForNoLogsOrAVanishedOne)
{
    QSignalSpy sent(&entries, &API_ErrorLogEntries::uploadErrorLogsSuccess);
    QSignalSpy failed(&entries, &API_ErrorLogEntries::uploadErrorLogsFailed);
    entries.uploadErrorLogs(manager, "T", {});

    const QList<LogFileInfo> logs{log("a.log", "KIVtransfer", logEntry("WARNING", "w")),
                                  log("gone.log", "KIVtransfer", logEntry("WARNING", "w"))};
    // Removed only after log() has parsed it, so its LogFileInfo is complete and the upload is the
    // first to miss the file.
    std::filesystem::remove(folder.path() / "gone.log");
    QSignalSpy uploaded(&files, &API_ErrorLogFiles::uploadErrorLogFilesSuccess);
    QSignalSpy filesFailed(&files, &API_ErrorLogFiles::uploadErrorLogFilesFailed);
    files.uploadErrorLogFiles(manager, "T", logs);
    // Silence has no signal to wait for, so the event loop runs for a while to let an unwanted one
    // arrive.
    QTest::qWait(300);
    EXPECT_EQ(sent.count() + failed.count() + uploaded.count() + filesFailed.count(), 0);
    EXPECT_EQ(cloud.requests().size(), 0);
}

}  // namespace
