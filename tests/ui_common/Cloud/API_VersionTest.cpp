#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QSysInfo>

#include "base/Log.h"
#include "tests/support/TempFolder.h"
#include "tests/ui_common/Cloud/StandinCloud.h"
#include "ui_common/Cloud/API/API_Version.h"
#include "ui_common/Cloud/Tokens.h"

using namespace kiv;
using kiv::test::StandinCloud;
using kiv::test::TempFolder;

namespace {

class API_VersionTest : public testing::Test {
protected:
    void SetUp() override
    {
        registerCommsFailureMetaType();
        tokens.setAccessToken("T");
    }

    StandinCloud cloud;
    QNetworkAccessManager manager;
    Tokens tokens;
    API_Version version;
};

TEST_F(API_VersionTest, AsksForTheLatestVersionOfThisTool)
{
    cloud.script("/api/platform_software_version", {{"body", R"({"version": "1.0.7"})"}});
    // The largest 32-bit unsigned number must reach the query as 4294967295, which a signed
    // conversion would turn into -1.
    version.setClientNumber(4294967295u);
    version.setCurrentVersion("1.0.6.19");
    QSignalSpy done(&version, &API_Version::latestSoftwareVersionSuccess);
    version.requestLatestVersion(manager, tokens, "KIVtransfer");
    ASSERT_TRUE(done.wait(5'000));
    EXPECT_EQ(version.getLatestVersion(), "1.0.7");
    EXPECT_EQ(version.getUpdateLinkText(), "");
    EXPECT_EQ(version.getUpdateLinkUrl(), "");

    // Query values are recorded as arrays, hence the helper taking the first element. QJsonObject
    // returns its keys sorted, so the comparison proves that exactly these six were sent but says
    // nothing about their order.
    const QJsonObject query = cloud.requests().at(0).toObject().value("query").toObject();
    const auto item = [&](const char* key) { return query.value(key).toArray().at(0).toString(); };
    EXPECT_EQ(query.keys(), (QStringList{"clientId", "currentVersion", "osBits", "osVersion", "platform", "tool"}));
    EXPECT_EQ(item("tool"), "KIVtransfer");
    EXPECT_EQ(item("clientId"), "4294967295");
    EXPECT_EQ(item("platform"), "win");
    EXPECT_EQ(item("currentVersion"), "1.0.6.19");
    EXPECT_EQ(item("osBits"), QSysInfo::currentCpuArchitecture().contains("64") ? "64" : "32");
}

TEST_F(API_VersionTest, DownloadsTheInstallerIntoItsFolder)
{
    TempFolder folder;
    QSignalSpy done(&version, &API_Version::downloadSoftwareSuccess);
    // Nothing is scripted yet, so this first download fails. Its failure spy may be created after
    // the call because the reply is delivered by the event loop, which runs only inside the wait.
    version.downloadLatestSoftware(manager, folder.path().wstring(), tokens, "KIVtransfer");
    // The stand-in checks the bearer token: an unknown one is refused.
    QSignalSpy failed(&version, &API_Version::downloadSoftwareFailed);
    ASSERT_TRUE(failed.wait(5'000));

    cloud.script("/api/download_software",
                 {{"body", "installer bytes"},
                  {"headers", QJsonObject{{"Content-Disposition", R"(attachment; filename="setup 1.0.7.exe")"}}}});
    version.downloadLatestSoftware(manager, folder.path().wstring(), tokens, "KIVtransfer");
    ASSERT_TRUE(done.wait(5'000));
    const QString expected = QString::fromStdString(folder.str()) + "/setup 1.0.7.exe";
    EXPECT_EQ(done.at(0).at(0).toString(), expected);
    EXPECT_EQ(kiv::test::readFile(expected.toStdString()), "installer bytes");
    EXPECT_FLOAT_EQ(version.getDownloadProgress(), 100.0f);
    // The refused attempt was recorded too, at index 0, so the successful one is at index 1. The
    // download body names the platform "windows", while the version query uses "win".
    const QJsonObject sent = cloud.requestsTo("/api/download_software").at(1).toObject();
    EXPECT_EQ(QJsonDocument::fromJson(sent.value("body").toString().toUtf8()).object(),
              (QJsonObject{{"tool", "KIVtransfer"}, {"platform", "windows"}}));
}

TEST_F(API_VersionTest, HostileFileNamesStayInsideTheFolder)
{
    TempFolder root;
    // The target sits one level below the root so that the root itself can be searched for stray
    // files at the end.
    const auto folder = root.path() / "downloads";
    std::filesystem::create_directory(folder);
    // The third value is the file expected in the folder, or null where the download must fail.
    // Both kinds of slash separate folders and only the last part is kept, so "../../evil.exe"
    // becomes "evil.exe". An unquoted name ends at the semicolon. Names such as ".." and "dir/"
    // leave nothing to write to.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"parent folders", R"(attachment; filename="../../evil.exe")", "evil.exe"},
        {"absolute path", R"(attachment; filename="/tmp/evil.exe")", "evil.exe"},
        {"back slashes", R"(attachment; filename="..\..\evil.exe")", "evil.exe"},
        {"unquoted", "attachment; filename=setup.exe; size=3", "setup.exe"},
        {"only dots", R"(attachment; filename="..")", nullptr},
        {"only a folder", R"(attachment; filename="dir/")", nullptr},
        {"no file name", "attachment", nullptr},
    };
    for (const auto& [name, disposition, written] : cases) {
        SCOPED_TRACE(name);
        cloud.script("/api/download_software",
                     {{"body", "x"}, {"headers", QJsonObject{{"Content-Disposition", disposition}}}, {"times", 1}});
        QSignalSpy done(&version, &API_Version::downloadSoftwareSuccess);
        QSignalSpy failed(&version, &API_Version::downloadSoftwareFailed);
        version.downloadLatestSoftware(manager, folder.wstring(), tokens, "KIVtransfer");
        // Waiting for either signal lets a case that ends the wrong way fail on the counts below
        // instead of running into the timeout.
        ASSERT_TRUE(kiv::test::waitUntil([&] { return done.count() + failed.count() > 0; }));
        if (written) {
            ASSERT_EQ(done.count(), 1);
            EXPECT_TRUE(std::filesystem::exists(folder / written));
        } else {
            EXPECT_EQ(failed.count(), 1);
        }
    }
    // Nothing ever lands beside the folder.
    EXPECT_EQ(kiv::test::filesIn(root.path()).size(), 0u);
}

TEST_F(API_VersionTest, AnInstallerThatCannotBeWrittenIsAFailure)
{
    TempFolder root;
    kiv::log::ScopedObserver log;
    cloud.script("/api/download_software",
                 {{"body", "x"}, {"headers", QJsonObject{{"Content-Disposition", R"(attachment; filename="a.exe")"}}}});
    QSignalSpy done(&version, &API_Version::downloadSoftwareSuccess);
    QSignalSpy failed(&version, &API_Version::downloadSoftwareFailed);
    // The reply itself is good; the folder does not exist, so the failure comes from writing the
    // file.
    version.downloadLatestSoftware(manager, (root.path() / "missing").wstring(), tokens, "KIVtransfer");
    ASSERT_TRUE(failed.wait(5'000));
    EXPECT_EQ(done.count(), 0);
    EXPECT_EQ(failed.at(0).at(0).value<CommsFailure>(), REQUEST_FAILED);
    EXPECT_TRUE(log.contains(kiv::log::Level::WARNING, "Failed to write update file"));

    // Now the folder exists and the body is empty, which must also end as a failure. The same spy
    // keeps counting, so this one is at index 1.
    cloud.script("/api/download_software", {{"body", ""}});
    version.downloadLatestSoftware(manager, root.path().wstring(), tokens, "KIVtransfer");
    ASSERT_TRUE(failed.wait(5'000));
    EXPECT_EQ(failed.at(1).at(0).value<CommsFailure>(), REQUEST_FAILED);
    EXPECT_TRUE(log.contains("download complete"));
}

TEST_F(API_VersionTest, ProgressOfAnUnknownTotalIsZero)
{
    // 512 of 2048 bytes is 25 percent. A total of 0 would divide by zero, and Qt reports -1 when
    // the size is unknown; both must set the progress back to 0 after the 25 of the first row.
    const std::tuple<qlonglong, qlonglong, float> cases[] = {{512, 2048, 25.0f}, {10, 0, 0.0f}, {10, -1, 0.0f}};
    for (const auto& [received, total, percent] : cases) {
        version.onDownloadProgressReply(received, total);
        EXPECT_FLOAT_EQ(version.getDownloadProgress(), percent) << received << "/" << total;
    }
}

}  // namespace
