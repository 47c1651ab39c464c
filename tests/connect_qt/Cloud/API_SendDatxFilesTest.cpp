#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <limits>

#include <QFile>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

#include "connect_qt/Cloud/API_SendDatxFiles.h"
#include "tests/support/TempFolder.h"
#include "tests/ui_common/Cloud/StandinCloud.h"

namespace kiv {
namespace {

using test::StandinCloud;
using test::TempFolder;

constexpr const char* kDatxFiles = "/data/datx_files";

// The stream closes when the function returns, so the file is complete before the caller can hand
// its path to the sender. A size of 0 gives an empty file.
QString writeFile(const TempFolder& folder, const std::string& name, std::size_t size)
{
    const std::string path = folder.str() + "/" + name;
    std::ofstream out(path, std::ios::binary);
    // A byte pattern that repeats after 256 bytes, since 7 is odd: 3, 10, 17 and so on, with byte
    // 37 giving 262 & 0xFF = 6. Content lost or shifted by less than that shows up in the
    // comparison.
    for (std::size_t i = 0; i < size; ++i)
        out.put(static_cast<char>((i * 7 + 3) & 0xFF));
    return QString::fromStdString(path);
}

// A file that can't be opened gives an empty array, so a missing upload differs from its non-empty
// source.
QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

class SendDatxFilesTest : public testing::Test {
protected:
    void SetUp() override { registerCommsFailureMetaType(); }

    TempFolder files;
    TempFolder uploads;
    StandinCloud cloud{{"--upload-folder", QString::fromStdString(uploads.str())}};
    QNetworkAccessManager manager;
    API_SendDatxFiles sender;
};

TEST_F(SendDatxFilesTest, EveryFileArrivesWholeWithItsSerialTimeAndClient)
{
    const QStringList paths{writeFile(files, "MK4_1_a.datx", 300'000), writeFile(files, "MK4_1_b.datx", 1'024)};
    QSignalSpy done(&sender, &API_SendDatxFiles::sendFilesSuccess);
    QSignalSpy progress(&sender, &API_SendDatxFiles::uploadProgress);
    sender.sendFiles(manager, cloud.issueAccessToken(), std::numeric_limits<std::uint32_t>::max(), "MK4_1",
                     "2026-12-01 10:00:00", paths);
    ASSERT_TRUE(done.wait(10'000));
    EXPECT_EQ(done.at(0).at(0).toUInt(), 2u);
    // Rising to 100 % (the network layer may report an empty total once it has finished).
    float highest = 0.0f;
    for (const auto& report : progress) {
        EXPECT_GE(report.at(0).toFloat(), 0.0f);
        highest = std::max(highest, report.at(0).toFloat());
    }
    EXPECT_FLOAT_EQ(highest, 100.0f);

    // Both files travel in one request, as four parts each in the order of names. Part 7, for
    // instance, has 7 % 4 = 3 and 7 / 4 = 1: the file part of the second path.
    const QJsonArray parts = cloud.requestsTo(kDatxFiles).at(0).toObject().value("parts").toArray();
    ASSERT_EQ(parts.size(), 8);
    const QStringList names{"serial", "downloadTime", "clientID", "file"};
    for (int i = 0; i < 8; ++i) {
        const QJsonObject part = parts.at(i).toObject();
        EXPECT_EQ(part.value("name").toString(), names[i % 4]) << i;
        if (i % 4 == 3) {
            EXPECT_EQ(part.value("filename").toString(), paths[i / 4]);
            EXPECT_EQ(part.value("headers").toObject().value("content-type").toString(), "application/octet-stream");
            EXPECT_TRUE(part.value("headers").toObject().value("content-disposition").toString().contains(
                "filename = \"" + paths[i / 4] + "\""));
        }
    }
    // The largest client number as its full unsigned text, "4294967295", never negative.
    EXPECT_EQ(parts.at(2).toObject().value("size").toInt(), 10);
    EXPECT_EQ(parts.at(0).toObject().value("size").toInt(), 5);  // "MK4_1"
    for (const QString& path : paths)
        EXPECT_EQ(contentsOf(QString::fromStdString(uploads.str()) + "/" + path.section('/', -1)), contentsOf(path));
}

TEST_F(SendDatxFilesTest, AFileThatCannotBeOpenedFailsTheUploadVisiblyAndSendsNothing)
{
    const QStringList paths{writeFile(files, "a.datx", 10), QString::fromStdString(files.str() + "/gone.datx"),
                            writeFile(files, "c.datx", 10)};
    QSignalSpy done(&sender, &API_SendDatxFiles::sendFilesSuccess);
    QSignalSpy failed(&sender, &API_SendDatxFiles::sendFilesFailed);
    sender.sendFiles(manager, cloud.issueAccessToken(), 7, "MK4_1", "t", paths);
    // No event loop has run since sendFiles was called, so the failure must be signalled before
    // that call returns.
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).value<CommsFailure>(), REQUEST_FAILED);
    QTest::qWait(200);
    EXPECT_EQ(done.count(), 0);
    EXPECT_TRUE(cloud.requestsTo(kDatxFiles).isEmpty());
}

TEST_F(SendDatxFilesTest, RepliesAreJudgedByTheirBytesNotTheirJson)
{
    // What a captive portal's XHTML page begins with.
    static constexpr const char* kXhtmlPage =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
        "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>Sign in to the network</title></head></html>";
    struct Case {
        const char* name;
        QJsonObject answer;
        bool success;
    } cases[] = {
        {"ok is enough", {{"body", "ok"}}, true},
        {"plain text is enough", {{"body", "stored"}, {"headers", QJsonObject{{"Content-Type", "text/plain"}}}}, true},
        {"an empty body is no answer", {{"body", ""}}, false},
        {"HTTP 500", {{"status", 500}, {"body", "{}"}}, false},
        // Pages that a captive portal or a proxy sends in the cloud's place.
        {"an HTML page", {{"body", "<html><body>Sign in to the network</body></html>"},
                          {"headers", QJsonObject{{"Content-Type", "text/html; charset=utf-8"}}}}, false},
        {"an HTML page called text", {{"body", "\r\n  <!doctype HTML><html></html>"},
                                      {"headers", QJsonObject{{"Content-Type", "text/plain"}}}}, false},
        {"a redirect", {{"status", 302}, {"body", "Found"},
                        {"headers", QJsonObject{{"Location", "http://127.0.0.1:9/portal"}}}}, false},
        {"an XHTML page sent as XML", {{"body", kXhtmlPage}, {"headers", QJsonObject{{"Content-Type", "text/xml"}}}},
         false},
        {"an XHTML page called text", {{"body", kXhtmlPage}, {"headers", QJsonObject{{"Content-Type", "text/plain"}}}},
         false},
        {"an XML type whatever the body", {{"body", "ok"},
                                           {"headers", QJsonObject{{"Content-Type", "application/soap+xml"}}}}, false},
        {"any markup called JSON", {{"body", "\n\t <error>gateway</error>"}}, false},
        {"JSON is an answer", {{"body", "{\"ok\": 1, \"note\": \"<b>\"}"}}, true},
    };
    const QStringList paths{writeFile(files, "a.datx", 100)};
    for (const auto& c : cases) {
        cloud.script(kDatxFiles, c.answer);
        QSignalSpy done(&sender, &API_SendDatxFiles::sendFilesSuccess);
        QSignalSpy failed(&sender, &API_SendDatxFiles::sendFilesFailed);
        sender.sendFiles(manager, "T", 7, "MK4_1", "t", paths);
        // Either signal ends the wait; expecting a sum of 1 lets a wrong verdict fail at the next
        // check instead of by time-out.
        ASSERT_TRUE(test::waitUntil([&] { return done.count() + failed.count() == 1; })) << c.name;
        EXPECT_EQ(done.count(), c.success ? 1 : 0) << c.name;
        if (!c.success) {
            ASSERT_EQ(failed.count(), 1) << c.name;
            EXPECT_EQ(failed.at(0).at(0).value<CommsFailure>(), REQUEST_FAILED) << c.name;
        }
    }
}

// The slot is called directly, without a transfer: 512 of 2048 gives 25 %. A total of 0 would mean
// a division by zero and Qt passes -1 when the total is unknown, so both are reported as 0.
TEST_F(SendDatxFilesTest, ProgressIsAPercentageAndZeroWithoutATotal)
{
    QSignalSpy progress(&sender, &API_SendDatxFiles::uploadProgress);
    sender.onUploadProgressReply(512, 2048);
    sender.onUploadProgressReply(0, 0);
    sender.onUploadProgressReply(10, -1);
    ASSERT_EQ(progress.count(), 3);
    EXPECT_FLOAT_EQ(progress.at(0).at(0).toFloat(), 25.0f);
    EXPECT_FLOAT_EQ(progress.at(1).at(0).toFloat(), 0.0f);
    EXPECT_FLOAT_EQ(progress.at(2).at(0).toFloat(), 0.0f);
}

}  // namespace
}  // namespace kiv
