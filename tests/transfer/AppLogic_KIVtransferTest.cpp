// The workflow controller on the whole road: emulated loggers on the emulated bus, the
// stand-in cloud on 127.0.0.1, a real database file. The event loop runs; the tests wait for
// what the controller shows, never for a length of time.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

#include "base/Log.h"
#include "connect/DataSources/BatteryTest.h"
#include "connect/DataSources/ConnectionManager.h"
#include "connect_qt/Cloud/CloudLogging.h"
#include "connect_qt/ConnectionListModelV2.h"
#include "connect_qt/DB/KivConnectDbTables.h"
#include "connect_qt/DB/LogDB.h"
#include "connect_qt/RecordingInfoList.h"
#include "core/analysis/registerPostAnalysisTypes.h"
#include "emulation/emulator/LoggerFaults.h"
#include "tests/connect/DataSources/JobSlotFixture.h"
#include "tests/connect/DataSources/ListPlacement.h"
#include "tests/support/QtTimers.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TempSettingsStore.h"
#include "tests/ui_common/Cloud/StandinCloud.h"
#include "transfer/AppLogic_KIVtransfer.h"
#include "transfer/ConnectionLogic.h"
#include "transfer/RoadRecorder.h"
#include "transfer/SettingsState_KIVtransfer.h"
#include "transfer/UIState_KIVtransfer.h"
#include "ui_common/Cloud/KivCloudAuth.h"
#include "ui_common/DB/DBManager.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using emulator::LoggerFamily;
using test::jsonAnswer;
using Panel = UIState_KIVtransfer::Panel;

constexpr const char* kVersionPath = "/api/platform_software_version";
constexpr const char* kPermissionPath = "/data/kivtransfer_device_permissions";
constexpr const char* kParamsPath = "/data/remote_recording_params";
constexpr const char* kUploadPath = "/data/datx_files";
constexpr int kRoadTimeoutMs = 120'000;

// Pages that a captive portal or a proxy answers in the cloud's place.
constexpr const char* kHtmlPage =
    "<!DOCTYPE html>\n<html><head><title>Sign in to the network</title></head><body></body></html>";
constexpr const char* kXhtmlPage =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n"
    "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>Sign in to the network</title></head><body/></html>";

// A 200 answer carrying `page` as `contentType`.
QJsonObject portalAnswer(const char* page, const char* contentType)
{
    return {{"status", 200}, {"body", page}, {"headers", QJsonObject{{"Content-Type", contentType}}}};
}

// A redirect to a portal's sign-in page.
QJsonObject redirectAnswer()
{
    return {{"status", 302},
            {"body", "Found"},
            {"headers", QJsonObject{{"Location", "http://127.0.0.1:9/portal"}, {"Content-Type", "text/plain"}}}};
}

class WorkflowTest : public testing_support::JobSlotFixture {
protected:
    void SetUp() override
    {
        fs::create_directories(uploadsFolder);
        paths.setUpAppPaths("KIVtransfer", (root.path() / "data/KIVtransfer").string(), settingsStore.documentsFolder());
        for (const std::string& folder : {paths.appDataFolder, paths.userLogsFolder, paths.logsFolder})
            fs::create_directories(folder);
        database.init(paths.appDataFolder + "/KIVtransfer.db");
        registerPostAnalysisTypes();
        // The version the cloud offers is this one: no update in the way.
        cloud.script(kVersionPath, jsonAnswer({{"version", AppLogic_KIVtransfer::kSoftwareVersion},
                                               {"updateLinkText", ""},
                                               {"updateLinkUrl", ""}}));
        setRemoteParams(true, 86400);
    }

    void TearDown() override
    {
        // Joins the job thread.
        clock.waitingElsewhere();
        if (app)
            app->usbManager().waitAllThreadsComplete();
    }

    // Waits for `done` on the event loop. This thread waits on its events there, and what the
    // test does next waits on the job threads (a join, the controller's end), never on the
    // clock: it tells the clock so, and the job threads' time moves on without it until its
    // next clock call, rather than after the idle grace of the clock.
    bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10'000)
    {
        const QDeadlineTimer deadline(timeoutMs);
        while (!done() && !deadline.hasExpired()) {
            clock.waitingElsewhere();
            QTest::qWait(10);
        }
        clock.waitingElsewhere();
        return done();
    }

    void setRemoteParams(bool continuous, int seconds)
    {
        cloud.script(kParamsPath,
                     jsonAnswer({{"continuous", continuous ? 1 : 0}, {"recordingDurationSeconds", seconds}}));
    }

    void makeApp()
    {
        app = std::make_unique<AppLogic_KIVtransfer>(&database, paths);
        app->cloudAuth().setLoginPorts(test::freePort(), test::freePort());
        app->settings().setTransferFilesFolder(QString::fromStdString(transfer.str()));
        UIState_KIVtransfer& ui = app->uiState();
        QObject::connect(&ui, &UIState_KIVtransfer::switchPanelRequested, [this](const QString& file) {
            shown.push_back(QFileInfo(file).baseName().toStdString());
        });
        // What the Ready panel's QML does after its animation.
        QObject::connect(&app->connectionLogic(), &ConnectionLogic::stage0Complete, [this] {
            if (app->uiState().requestedPanel() == Panel::PANEL_READY)
                QTimer::singleShot(0, app.get(), [this] { app->changeToConnectionScreen(); });
        });
        // The main QML calls it once loaded.
        app->changeToReadyPanel();
    }

    // No controller, no panel shown yet and no logger on the bus, for the next case of a table.
    void startOver()
    {
        // The controller's end joins the job thread.
        clock.waitingElsewhere();
        app.reset();
        shown.clear();
        for (auto port = bus.portAt(0); port; port = bus.portAt(0))
            bus.unplug(*port);
    }

    // Signs in; the successful version check then triggers the connection.
    void signIn()
    {
        app->checkAuth();
        ASSERT_TRUE(waitUntil([&] { return !app->authUrl().isEmpty(); }));
        EXPECT_EQ(test::browse(app->authUrl()).status, 200);
        ASSERT_TRUE(waitUntil([&] { return app->authorised(); }));
    }

    bool settled() const
    {
        const int p = app->uiState().requestedPanel();
        return p == Panel::PANEL_PROCESS_COMPLETE || p == Panel::PANEL_DEVICE_ERROR || p == Panel::PANEL_CLOUD_ERROR ||
               p == Panel::PANEL_SETUP_OPTIONS || p == Panel::PANEL_BATTERY_DISCONNECTED ||
               p == Panel::PANEL_SOFTWARE_UPDATE;
    }

    // From plug-in to an end panel.
    void runRoad()
    {
        makeApp();
        signIn();
        ASSERT_TRUE(waitUntil([&] { return settled(); }, kRoadTimeoutMs)) << app->uiState().requestedPanel();
        settle();
    }

    // The next case's MK4 logger, alone on the bus before a controller is made.
    emulator::LoggerEmulator& nextCaseLogger(std::uint16_t serialLow)
    {
        startOver();
        plugLogger(LoggerFamily::MK4, serialLow);
        return *loggers.back();
    }

    // Runs `action` once, as the controller first asks for the panel named `panel`.
    void onFirstRequestOf(const QString& panel, const std::function<void()>& action)
    {
        auto done = std::make_shared<bool>(false);
        QObject::connect(&app->uiState(), &UIState_KIVtransfer::switchPanelRequested,
                         [done, panel, action](const QString& file) {
                             if (*done || QFileInfo(file).baseName() != panel)
                                 return;
                             *done = true;
                             action();
                         });
    }

    // The next plug-in of the loggers on the bus: a new road, followed to the process-complete
    // panel.
    void plugInAgain()
    {
        // The road before may not have shown its last panel yet, which must not count as this road's.
        waitForTheRequestedPanel();
        shown.clear();
        app->triggerConnection();
        ASSERT_TRUE(waitUntil(
            [&] {
                return sawPanel("AttemptingToConnectPanel") &&
                       app->uiState().requestedPanel() == Panel::PANEL_PROCESS_COMPLETE;
            },
            kRoadTimeoutMs))
            << app->uiState().requestedPanel() << " " << app->uiState().errorText().toStdString();
        settle();
    }

    // A panel shows a moment after it is requested; on a busy machine that moment can be long.
    void waitForTheRequestedPanel()
    {
        if (!app)
            return;
        const UIState_KIVtransfer& ui = app->uiState();
        ASSERT_TRUE(waitUntil([&] { return ui.switchedPanel() == ui.requestedPanel(); }, kRoadTimeoutMs))
            << "panel " << ui.requestedPanel() << " requested, panel " << ui.switchedPanel() << " shown";
    }

    // A road is over once its last panel shows and the cloud has answered each of its log
    // uploads: until then a table may still hold the rows it sent.
    void settle()
    {
        ASSERT_NO_FATAL_FAILURE(waitForTheRequestedPanel());
        ASSERT_TRUE(waitUntil([&] { return !app->cloudLogging().uploading(); }, kRoadTimeoutMs))
            << "a log upload is still unanswered";
    }

    bool sawPanel(const std::string& name) const { return std::find(shown.begin(), shown.end(), name) != shown.end(); }

    // The answers to the question that a road recorder writing into `roads` told, in order.
    static std::vector<std::string> toldAnswers(const test::TempFolder& roads)
    {
        std::vector<std::string> answers;
        QFile file(QDir(QString::fromStdString(roads.str())).filePath(RoadRecorder::kEventsFile));
        if (!file.open(QIODevice::ReadOnly))
            return answers;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QJsonObject event = QJsonDocument::fromJson(line).object();
            if (event.value("event").toString() == "answered")
                answers.push_back(event.value("answer").toString().toStdString());
        }
        return answers;
    }

    int tableRows(const char* table, const QString& where = {})
    {
        DBManager::OpenScope open = database.openForQuery();
        QSqlQuery query(QSqlDatabase::database());
        query.exec(QString("SELECT COUNT(*) FROM ") + table + (where.isEmpty() ? QString() : " WHERE " + where));
        return query.next() ? query.value(0).toInt() : -1;
    }

    // The one data file in the transfer folder, cut to half its length, with its header block
    // overwritten by zeros, or with other bytes of the same length after its header, as another
    // program or a failing disk might leave it.
    enum class FileChange { Shortened, HeaderZeroed, OtherBytesSameSize };
    void changeDownloadedFile(FileChange change)
    {
        const auto files = filesIn(transfer.path(), ".datx");
        ASSERT_EQ(files.size(), 1u);
        const fs::path& file = files.front();
        if (change == FileChange::Shortened) {
            fs::resize_file(file, fs::file_size(file) / 2);
            return;
        }
        std::vector<std::uint8_t> bytes = testing_support::fileBytes(file);
        ASSERT_GT(bytes.size(), static_cast<std::size_t>(testing_support::kHeaderBlockBytes));
        if (change == FileChange::HeaderZeroed) {
            std::fill_n(bytes.begin(), testing_support::kHeaderBlockBytes, 0);
        } else {
            for (auto at = bytes.begin() + testing_support::kHeaderBlockBytes; at != bytes.end(); ++at)
                *at = static_cast<std::uint8_t>(~*at);
        }
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good());
    }

    // The row of the one logger in the device list, found the way the user sees it: a dock's
    // slot rows hold a logger only when they say so.
    int loggerRow()
    {
        ConnectionListModelV2& model = app->connectionListModel();
        int found = -1;
        for (int row = 0; row < model.rowCount(); ++row) {
            if (model.get(row).value("stage0Connected").toBool()) {
                EXPECT_EQ(found, -1) << "more than one logger listed";
                found = row;
            }
        }
        EXPECT_GE(found, 0) << "no logger listed";
        return std::max(found, 0);
    }

    std::string loggerSerial()
    {
        return app->connectionListModel().get(loggerRow()).value("serialNumber").toString().toStdString();
    }

    std::string loggerRecordingStart()
    {
        return app->connectionListModel()
            .getRecordingInfoList(loggerRow())
            ->startDateTime()
            .toString("yyyy-MM-dd hh:mm:ss.zzz")
            .toStdString();
    }

    int stateOf(const std::string& serial, const std::string& start)
    {
        return app->dbTables().getRemoteDownloadsStateDB()->getDownloadState(serial, start);
    }

    // The state row of the recording of the logger connected now.
    int remoteDownloadState() { return stateOf(loggerSerial(), loggerRecordingStart()); }

    // The serial a request to the cloud named in its query.
    std::string askedSerial(const QJsonValue& request) const
    {
        return request.toObject().value("query").toObject().value("serial").toArray().at(0).toString().toStdString();
    }

    // The serial field of a data-file upload.
    std::string uploadedSerial(const QJsonValue& request) const
    {
        const QJsonObject r = request.toObject();
        const QByteArray body = r.contains("body_base64")
                                    ? QByteArray::fromBase64(r.value("body_base64").toString().toLatin1())
                                    : r.value("body").toString().toUtf8();
        const QByteArray field = "name=\"serial\"\r\n\r\n";
        const int at = body.indexOf(field);
        if (at < 0)
            return {};
        const int from = at + field.size();
        return body.mid(from, body.indexOf("\r\n", from) - from).toStdString();
    }

    // True when the cloud holds a file with these recorded bytes after its header block.
    bool cloudHolds(const std::vector<std::uint8_t>& recorded) const
    {
        for (const fs::path& file : filesIn(uploadsFolder, ".datx")) {
            const std::vector<std::uint8_t> bytes = testing_support::fileBytes(file);
            if (bytes.size() >= testing_support::kHeaderBlockBytes + recorded.size() &&
                std::equal(recorded.begin(), recorded.end(), bytes.begin() + testing_support::kHeaderBlockBytes))
                return true;
        }
        return false;
    }

    // The result codes of every validation record the cloud received.
    std::vector<int> uploadedValidationCodes()
    {
        std::vector<int> codes;
        for (const QJsonValue& request : cloud.requestsTo("/api/logs/rec_validation_log")) {
            const QJsonObject body =
                QJsonDocument::fromJson(request.toObject().value("body").toString().toUtf8()).object();
            for (const QJsonValue& record : body.value("log").toArray())
                codes.push_back(record.toObject().value("validationResultCode").toInt(-1));
        }
        return codes;
    }

    std::vector<fs::path> filesIn(const fs::path& folder, const std::string& extension = "") const
    {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (extension.empty() || entry.path().extension() == extension)
                found.push_back(entry.path());
        }
        return found;
    }

    // The remote parameters' duration, as the logger holds it: 64-sample blocks at its rate.
    int programmedSeconds(const emulator::LoggerEmulator& logger) const
    {
        const auto& b = logger.state().startBlock;
        const int blocks = b[4] | (b[5] << 8) | (b[6] << 16);
        return blocks * 64 / logger.sampleRate(logger.recordingParameters());
    }

    test::TempSettingsStore settingsStore;
    test::TempFolder root;
    test::TempFolder transfer;
    test::TempFolder uploadsRoot;
    fs::path uploadsFolder = uploadsRoot.path() / "uploads";
    test::StandinCloud cloud{{"--upload-folder", QString::fromStdString(uploadsFolder.string())}};
    AppPaths paths;
    DBManager database;
    std::unique_ptr<AppLogic_KIVtransfer> app;
    std::vector<std::string> shown;
};

TEST_F(WorkflowTest, OneLoggerIsDownloadedVerifiedUploadedAndProgrammedWithItsRemoteParameters)
{
    plugLogger(LoggerFamily::MK4, 7);
    emulator::LoggerEmulator& logger = *loggers.back();
    const std::vector<std::uint8_t> recorded = testing_support::recordedData(logger);
    log::ScopedObserver log;

    runRoad();

    EXPECT_EQ(app->uiState().requestedPanel(), Panel::PANEL_PROCESS_COMPLETE) << app->uiState().errorText().toStdString();
    EXPECT_EQ(shown, (std::vector<std::string>{"ReadyPanel", "AttemptingToConnectPanel", "DownloadPanel", "VerifyPanel",
                                               "UploadPanel", "SettingUpRecordingPanel", "ProcessCompletePanel"}));
    EXPECT_FALSE(app->uiState().updatingConnections());
    EXPECT_FALSE(app->offlineMode());

    // The cloud holds the file, byte for byte what the logger recorded.
    const auto uploaded = filesIn(uploadsFolder, ".datx");
    ASSERT_EQ(uploaded.size(), 1u);
    const std::vector<std::uint8_t> bytes = testing_support::fileBytes(uploaded.front());
    ASSERT_GE(bytes.size(), testing_support::kHeaderBlockBytes + recorded.size());
    EXPECT_TRUE(std::equal(recorded.begin(), recorded.end(), bytes.begin() + testing_support::kHeaderBlockBytes));

    // Gone from the transfer folder once uploaded.
    EXPECT_TRUE(filesIn(transfer.path(), ".datx").empty());

    // The log rows went to the cloud and left the tables.
    ASSERT_TRUE(waitUntil([&] { return tableRows("setups") == 0; }));
    for (const char* path :
         {"/api/logs/rec_download_log", "/api/logs/rec_validation_log", "/api/logs/rec_setup_log", "/api/battery_log"})
        EXPECT_GT(cloud.requestsTo(path).size(), 0) << path;
    // The validation record says the file was verified.
    const QJsonObject validations = QJsonDocument::fromJson(cloud.requestsTo("/api/logs/rec_validation_log")
                                                                .at(0)
                                                                .toObject()
                                                                .value("body")
                                                                .toString()
                                                                .toUtf8())
                                        .object();
    const QJsonObject validation = validations.value("log").toArray().at(0).toObject();
    EXPECT_EQ(validation.value("validationResultCode").toInt(-1), 0) << QJsonDocument(validation).toJson().data();
    EXPECT_EQ(validation.value("serial").toString(), app->getSerial());
    for (const char* table : {"battery_values", "connections", "downloads", "validations", "setups"})
        EXPECT_EQ(tableRows(table), 0) << table;
    EXPECT_EQ(remoteDownloadState(), -1);

    // The dated CSV device logs.
    bool downloadLog = false;
    bool setupLog = false;
    for (const fs::path& file : filesIn(paths.userLogsFolder, ".csv")) {
        downloadLog |= file.filename().string().rfind("DownloadLog_", 0) == 0;
        setupLog |= file.filename().string().rfind("RecordingSetupLog_", 0) == 0;
    }
    EXPECT_TRUE(downloadLog);
    EXPECT_TRUE(setupLog);

    // Programmed to start at once for the cloud's 86,400 s.
    EXPECT_EQ(logger.state().startBlock[0], 1);
    EXPECT_EQ(programmedSeconds(logger), 86400);

    // Removal on the last panel, no logger left: back to Ready.
    bus.unplug(*bus.portAt(0));
    app->onDeviceRemoved();
    EXPECT_EQ(app->uiState().requestedPanel(), Panel::PANEL_READY);
}

// The programming's log rows go to the cloud as the last panel is asked for; a cloud slow to
// answer them keeps the road from being over until it has, and then the table is empty.
TEST_F(WorkflowTest, ARoadIsOverOnlyOnceTheCloudHasAnsweredItsLastLogUpload)
{
    constexpr const char* kSetupLogPath = "/api/logs/rec_setup_log";
    plugLogger(LoggerFamily::MK4, 230);
    QJsonObject lateAnswer = jsonAnswer({{"ok", 1}});
    lateAnswer.insert("delay", 2);
    lateAnswer.insert("times", 1);
    cloud.script(kSetupLogPath, lateAnswer);

    runRoad();

    EXPECT_EQ(app->uiState().requestedPanel(), Panel::PANEL_PROCESS_COMPLETE) << app->uiState().errorText().toStdString();
    EXPECT_EQ(cloud.requestsTo(kSetupLogPath).size(), 1);
    EXPECT_FALSE(app->cloudLogging().uploading());
    EXPECT_EQ(tableRows("setups"), 0);
}

TEST_F(WorkflowTest, WithoutContinuousRecordingTheUserChoosesAndABadBatteryIsShownInstead)
{
    struct Case {
        const char* name;
        bool batteryDisconnected;
        bool startNew;
        int endPanel;
        // The battery test's replies never end: a line fault, not a battery to replace.
        bool batteryUnread = false;
    };
    const Case cases[] = {
        {"yes", false, true, Panel::PANEL_PROCESS_COMPLETE},
        {"no", false, false, Panel::PANEL_NO_SETUP},
        {"battery disconnected", true, false, Panel::PANEL_BATTERY_DISCONNECTED},
        {"battery unread", false, false, Panel::PANEL_DEVICE_ERROR, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto port = bus.portAt(0); port; port = bus.portAt(0))
            bus.unplug(*port);
        app.reset();
        shown.clear();
        setRemoteParams(false, 3600);
        plugLogger(LoggerFamily::MK4, static_cast<std::uint16_t>(20 + loggers.size()));
        emulator::LoggerEmulator& logger = *loggers.back();
        if (c.batteryDisconnected)
            logger.state().batteryJitter = 12;
        if (c.batteryUnread) {
            // The connection's two battery replies are whole; none of the battery test's ends.
            std::vector<platform::Clock::duration> delays(2, std::chrono::milliseconds(5));
            delays.resize(2 + 2 * BatteryTest::kMaxPasses, std::chrono::minutes(10));
            logger.faults().lateLastBytes = emulator::LoggerFaults::LateLastBytes{'r', delays};
        }
        const auto startBlockBefore = logger.state().startBlock;

        runRoad();
        if (c.batteryUnread) {
            EXPECT_EQ(app->uiState().requestedPanel(), c.endPanel);
            EXPECT_EQ(app->uiState().errorText(), AppLogic_KIVtransfer::kBatteryUnreadText);
            EXPECT_EQ(logger.state().startBlock, startBlockBefore) << "a logger set up on a battery nobody read";
            app->usbManager().waitAllThreadsComplete();
            continue;
        }
        if (c.batteryDisconnected) {
            EXPECT_EQ(app->uiState().requestedPanel(), c.endPanel);
            continue;
        }
        ASSERT_EQ(app->uiState().requestedPanel(), Panel::PANEL_SETUP_OPTIONS);
        EXPECT_EQ(filesIn(uploadsFolder, ".datx").size(), loggers.size());
        // The person at the window answers, as the program's road recorder watches (a display run
        // of the main command): the answer is told, whoever gave it.
        test::TempFolder roads;
        RoadRecorder recorder(app->uiState(), {[] { return QImage(); }, [] {}, [] {}, [] { return QString(); }},
                              {QString::fromStdString(roads.str()), true, false});
        recorder.loggerPlugged(1, "MK4", 20);
        if (c.startNew) {
            app->confirmRecordingSetup();
            ASSERT_TRUE(waitUntil([&] { return app->uiState().requestedPanel() == c.endPanel; }, kRoadTimeoutMs));
            EXPECT_EQ(programmedSeconds(logger), 3600);
        } else {
            app->noRecordingSetup();
            EXPECT_EQ(app->uiState().requestedPanel(), c.endPanel);
            EXPECT_EQ(remoteDownloadState(), 2);
        }
        EXPECT_EQ(toldAnswers(roads), std::vector<std::string>{c.startNew ? "yes" : "no"});
        app->usbManager().waitAllThreadsComplete();
    }
}

TEST_F(WorkflowTest, CloudFailuresStopTheRoadWithNothingReportedDone)
{
    struct Case {
        const char* name;
        const char* path;
        bool neverAnswers;
        QJsonObject answer;
        int panel;
        const char* text;
    };
    const QJsonObject serverError{{"status", 500}, {"body", "{}"}};
    const QJsonObject silence{{"never_answer", true}};
    const QJsonObject portalPage = portalAnswer(kHtmlPage, "text/html; charset=utf-8");
    const QJsonObject redirect = redirectAnswer();
    const Case cases[] = {
        {"permission refused", kPermissionPath, false, jsonAnswer({{"allowed", 0}}), Panel::PANEL_DEVICE_ERROR,
         AppLogic_KIVtransfer::kPermissionDeniedText},
        {"permission 500", kPermissionPath, false, serverError, Panel::PANEL_CLOUD_ERROR,
         AppLogic_KIVtransfer::kCheckInternetText},
        {"permission silent", kPermissionPath, true, silence, Panel::PANEL_CLOUD_ERROR,
         AppLogic_KIVtransfer::kCheckInternetText},
        {"parameters 500", kParamsPath, false, serverError, Panel::PANEL_CLOUD_ERROR,
         AppLogic_KIVtransfer::kCheckInternetText},
        {"parameters silent", kParamsPath, true, silence, Panel::PANEL_CLOUD_ERROR,
         AppLogic_KIVtransfer::kCheckInternetText},
        {"upload 500", kUploadPath, false, serverError, Panel::PANEL_CLOUD_ERROR,
         AppLogic_KIVtransfer::kCheckInternetText},
        {"upload silent", kUploadPath, true, silence, Panel::PANEL_CLOUD_ERROR,
         AppLogic_KIVtransfer::kCheckInternetText},
        // What a captive portal or a proxy sends in the cloud's place: the cloud stored nothing.
        {"upload answered by an HTML page", kUploadPath, false, portalPage, Panel::PANEL_CLOUD_ERROR,
         AppLogic_KIVtransfer::kCheckInternetText},
        {"upload redirected", kUploadPath, false, redirect, Panel::PANEL_CLOUD_ERROR,
         AppLogic_KIVtransfer::kCheckInternetText},
        {"upload answered by an XHTML page sent as XML", kUploadPath, false, portalAnswer(kXhtmlPage, "text/xml"),
         Panel::PANEL_CLOUD_ERROR, AppLogic_KIVtransfer::kCheckInternetText},
        {"upload answered by an XHTML page called text", kUploadPath, false, portalAnswer(kXhtmlPage, "text/plain"),
         Panel::PANEL_CLOUD_ERROR, AppLogic_KIVtransfer::kCheckInternetText},
    };
    plugLogger(LoggerFamily::MK4, 31);
    emulator::LoggerEmulator& logger = *loggers.back();
    const std::vector<std::uint8_t> recorded = testing_support::recordedData(logger);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.reset();
        shown.clear();
        cloud.script(c.path, c.answer);
        const auto before = logger.state().startBlock;
        const int askedBefore = cloud.requestsTo(c.path).size();
        makeApp();
        signIn();
        if (c.neverAnswers) {
            // A silent upload is not seen by the stand-in before its body has arrived.
            const bool upload = std::string(c.path) == kUploadPath;
            ASSERT_TRUE(waitUntil(
                [&] {
                    const bool asked = upload ? app->uiState().requestedPanel() == Panel::PANEL_UPLOAD
                                              : cloud.requestsTo(c.path).size() > askedBefore;
                    return asked && app->cloudAnswerTimer().isActive();
                },
                kRoadTimeoutMs));
            ASSERT_TRUE(test::fire(app->cloudAnswerTimer()));
            // Taken by the silent script before it goes: arriving later, the request would be
            // stored as the service stores it.
            ASSERT_TRUE(waitUntil([&] { return cloud.requestsTo(c.path).size() > askedBefore; }));
        }
        ASSERT_TRUE(waitUntil([&] { return settled(); }, kRoadTimeoutMs));
        EXPECT_EQ(app->uiState().requestedPanel(), c.panel);
        EXPECT_EQ(app->uiState().errorText(), c.text);
        EXPECT_FALSE(app->uiState().updatingConnections());
        // Nothing uploaded, nothing deleted, nothing programmed.
        EXPECT_TRUE(filesIn(uploadsFolder, ".datx").empty());
        EXPECT_NE(remoteDownloadState(), 2);
        EXPECT_EQ(logger.state().startBlock, before);
        if (std::string(c.path) == kUploadPath) {
            EXPECT_EQ(filesIn(transfer.path(), ".datx").size(), 1u);
            EXPECT_EQ(remoteDownloadState(), 1);
        }
        cloud.unscript(c.path);
        app->usbManager().waitAllThreadsComplete();
        for (const fs::path& file : filesIn(transfer.path()))
            fs::remove(file);
    }
    // The plug-in after a silent request works again.
    app.reset();
    shown.clear();
    setRemoteParams(true, 86400);
    runRoad();
    EXPECT_EQ(app->uiState().requestedPanel(), Panel::PANEL_PROCESS_COMPLETE);
    EXPECT_TRUE(cloudHolds(recorded));
    EXPECT_EQ(programmedSeconds(logger), 86400);
}

TEST_F(WorkflowTest, ARecordingUploadedBeforeIsNotDownloadedButProgrammedWithThisSerialsParameters)
{
    plugLogger(LoggerFamily::MK4, 41);
    emulator::LoggerEmulator& logger = *loggers.back();
    setRemoteParams(true, 2 * 86400);
    makeApp();
    // The state row of this recording says uploaded, as a previous run left it.
    QObject::connect(&app->uiState(), &UIState_KIVtransfer::batteryTestingChanged, [this] {
        if (app->uiState().batteryTesting())
            app->recordRemoteDownloadState(2);
    });
    signIn();
    ASSERT_TRUE(waitUntil([&] { return settled(); }, kRoadTimeoutMs));
    settle();

    EXPECT_EQ(app->uiState().requestedPanel(), Panel::PANEL_PROCESS_COMPLETE);
    EXPECT_FALSE(sawPanel("DownloadPanel"));
    EXPECT_FALSE(sawPanel("UploadPanel"));
    EXPECT_EQ(cloud.requestsTo(kUploadPath).size(), 0);
    EXPECT_TRUE(filesIn(transfer.path(), ".datx").empty());
    EXPECT_EQ(logger.state().startBlock[0], 1);
    EXPECT_EQ(programmedSeconds(logger), 2 * 86400);
}

// A recording that carries the downloaded mark, which nothing on this computer names: a set-up
// begun elsewhere may have left the logger describing its next recording, so it is not downloaded
// again here. The road does not refuse the logger: it asks, even where recordings run on without
// asking, and says why; yes sets it up, no leaves the recording on it.
TEST_F(WorkflowTest, ARecordingDownloadedElsewhereIsNotDownloadedAgainAndReplacedOnlyIfTheUserSays)
{
    for (const bool startNew : {true, false}) {
        SCOPED_TRACE(startNew ? "yes" : "no");
        for (auto port = bus.portAt(0); port; port = bus.portAt(0))
            bus.unplug(*port);
        app.reset();
        shown.clear();
        plugLogger(LoggerFamily::MK4, static_cast<std::uint16_t>(60 + loggers.size()));
        emulator::LoggerEmulator& logger = *loggers.back();
        logger.state().downloadedMark = true;
        const auto startBlockBefore = logger.state().startBlock;
        setRemoteParams(true, 2 * 86400);

        runRoad();
        ASSERT_EQ(app->uiState().requestedPanel(), Panel::PANEL_SETUP_OPTIONS) << app->uiState().errorText().toStdString();
        EXPECT_TRUE(app->connectionListModel().getRecordingInfoList(0)->recordingUnvouched());
        EXPECT_FALSE(sawPanel("DownloadPanel"));
        EXPECT_EQ(cloud.requestsTo(kUploadPath).size(), 0);
        EXPECT_TRUE(filesIn(transfer.path(), ".datx").empty());
        EXPECT_EQ(logger.state().startBlock, startBlockBefore) << "set up before the user answered";
        if (startNew) {
            app->confirmRecordingSetup();
            ASSERT_TRUE(waitUntil([&] { return app->uiState().requestedPanel() == Panel::PANEL_PROCESS_COMPLETE; },
                                  kRoadTimeoutMs));
            EXPECT_EQ(programmedSeconds(logger), 2 * 86400);
        } else {
            app->noRecordingSetup();
            EXPECT_EQ(app->uiState().requestedPanel(), Panel::PANEL_NO_SETUP);
            EXPECT_EQ(logger.state().startBlock, startBlockBefore);
        }
        app->usbManager().waitAllThreadsComplete();
    }
}

// The enumeration does not recognise an mK3 by itself, so the test puts it into its list and
// takes it through the download; from there on the controller's own steps run. Of the two mK3
// lists, the recording-information commands address the one in the slot of the family's code.
TEST_F(WorkflowTest, AnMK3RecordingIsUploadedWithoutVerificationAndThenDeleted)
{
    plugLogger(LoggerFamily::mK3, 51);
    const std::vector<std::uint8_t> recorded = testing_support::recordedData(*loggers.back());
    runRoad();
    KivUsbManager& usb = app->usbManager();
    // Out of the list of unrecognised devices, into the mK3 list.
    usb.getConnectionManager().disconnectAll();
    testing_support::placeInList(usb.getConnectionManager(), ConnectionManager::SLOT_MK3_B, *loggers.back(), 0,
                                 bus.status(*bus.portAt(0)).locationId);
    for (const KivUsbManager::Job& job :
         {KivUsbManager::connectStages()[1], KivUsbManager::connectStages()[2], KivUsbManager::connectStages()[3],
          KivUsbManager::connectStages()[4]}) {
        (usb.*job.start)();
        ASSERT_TRUE(waitUntil([&] { return (usb.*job.check)(); }, kRoadTimeoutMs));
    }
    usb.setDownloadFolder(transfer.str());
    usb.startThread_DownloadAll();
    ASSERT_TRUE(waitUntil([&] { return usb.checkThreadComplete_DownloadAll(); }, kRoadTimeoutMs));
    ASSERT_EQ(filesIn(transfer.path(), ".datx").size(), 1u);
    // What the download's end does before the verification.
    ASSERT_TRUE(app->recordDownloadedFiles());
    log::ScopedObserver log;

    app->startVerifyAll();
    ASSERT_TRUE(waitUntil([&] { return app->uiState().requestedPanel() == Panel::PANEL_UPLOAD; }, kRoadTimeoutMs));
    EXPECT_TRUE(log.contains("Skipping verification for non-micro device 6:0"));
    ASSERT_TRUE(waitUntil([&] { return app->uiState().requestedPanel() == Panel::PANEL_SETTING_UP_RECORDING; },
                          kRoadTimeoutMs))
        << app->uiState().errorText().toStdString();

    EXPECT_EQ(filesIn(uploadsFolder, ".datx").size(), 1u);
    EXPECT_TRUE(cloudHolds(recorded));
    EXPECT_TRUE(filesIn(transfer.path(), ".datx").empty());
}

TEST_F(WorkflowTest, TwoLoggersAreTurnedAwayAfterTheConnection)
{
    plugLogger(LoggerFamily::MK4, 61);
    plugLogger(LoggerFamily::Micro, 62);

    runRoad();

    EXPECT_EQ(app->uiState().requestedPanel(), Panel::PANEL_DEVICE_ERROR);
    EXPECT_EQ(app->uiState().errorText(), AppLogic_KIVtransfer::kConnectionFailedText);
    const QJsonObject query = cloud.requestsTo(kPermissionPath).at(0).toObject().value("query").toObject();
    EXPECT_EQ(query.value("serial").toArray().at(0).toString(), "TEST_SERIAL");
    EXPECT_EQ(cloud.requestsTo(kUploadPath).size(), 0);
}

TEST_F(WorkflowTest, AnUnreadablePortShowsTheFailedConnectionAndTheNextPlugInIsHeard)
{
    // Another program holds the logger's port open: the driver counts it, stage 0 cannot read it.
    const ftdi::emu::PortId held = bus.plug(portOf(makeLogger(LoggerFamily::MK4, 97), 0x97));
    ASSERT_TRUE(bus.holdOpenElsewhere(held));
    makeApp();
    log::ScopedObserver log;
    signIn();
    ASSERT_TRUE(waitUntil([&] { return settled(); }, kRoadTimeoutMs)) << "still connecting";

    EXPECT_EQ(app->uiState().requestedPanel(), Panel::PANEL_DEVICE_ERROR);
    EXPECT_EQ(app->uiState().errorText(), AppLogic_KIVtransfer::kConnectionFailedText);
    EXPECT_FALSE(app->uiState().updatingConnections());
    EXPECT_TRUE(log.contains(log::Level::WARNING, "Stage 0 restarted 10 times"));
    EXPECT_EQ(cloud.requestsTo(kPermissionPath).size(), 0);

    // The user pulls that logger and plugs in another: the road runs.
    bus.unplug(held);
    app->onDeviceRemoved();
    plugLogger(LoggerFamily::MK4, 98);
    app->triggerConnection();
    ASSERT_TRUE(waitUntil([&] { return app->uiState().requestedPanel() == Panel::PANEL_PROCESS_COMPLETE; },
                          kRoadTimeoutMs))
        << app->uiState().requestedPanel() << " " << app->uiState().errorText().toStdString();
    settle();
    EXPECT_EQ(filesIn(uploadsFolder, ".datx").size(), 1u);
}

TEST_F(WorkflowTest, AnUnplugDuringTheDownloadShowsTheFailedTransfer)
{
    plugLogger(LoggerFamily::MK4, 71);
    makeApp();
    QObject::connect(&app->uiState(), &UIState_KIVtransfer::downloadingChanged, [this] {
        if (app->uiState().downloading())
            bus.onCall(ftdi::emu::DriverCall::Read, 5, [](ftdi::emu::EmulatedBus& b) { b.unplug(*b.portAt(0)); });
    });
    signIn();
    ASSERT_TRUE(waitUntil([&] { return settled(); }, kRoadTimeoutMs));
    settle();

    EXPECT_EQ(app->uiState().requestedPanel(), Panel::PANEL_DEVICE_ERROR);
    EXPECT_EQ(app->uiState().errorText(), AppLogic_KIVtransfer::kDataTransferFailedText);
    EXPECT_EQ(cloud.requestsTo(kUploadPath).size(), 0);
    EXPECT_NE(remoteDownloadState(), 0);
}

// The program quits while its logger waits to be read again: the controller goes within
// seconds, with no file in the transfer folder and the recording still on the logger, instead
// of waiting the wait out and reading the recording once more for nobody.
TEST_F(WorkflowTest, QuittingWhileTheLoggerWaitsToBeReadAgainLeavesItsRecordingOnIt)
{
    plugLogger(LoggerFamily::MK4, 73);
    emulator::LoggerEmulator& logger = *loggers.back();
    const std::uint32_t stop = logger.memory()->stopSector();
    const auto startBlock = logger.state().startBlock;
    // Sectors 5-15 a byte early on the first read: it is read again once the MK4 takes requests.
    ASSERT_GT(stop, 15u);
    logger.faults().streamSlips = {emulator::LoggerFaults::StreamSlip{5, 100, 15, 100}};
    log::ScopedObserver observer;
    makeApp();
    signIn();
    // Each look lets the job's thread run at most a second on in the loggers' time: it is seen
    // at the start of a wait twenty times as long. This thread takes part in the clock as it
    // looks, and until the controller has gone: said to wait elsewhere, it would let the job run
    // the wait out, and read the recording again, before the controller asks it to stop.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            clock.sleepFor(std::chrono::seconds(1));
            return observer.contains("reading the recording again");
        },
        kRoadTimeoutMs));
    ASSERT_EQ(logger.streamsStarted(), 1u);

    const auto before = clock.now();
    app.reset();
    const auto took = clock.now() - before;
    EXPECT_LE(took, std::chrono::seconds(5))
        << "the controller took " << std::chrono::duration<double>(took).count() << " s to go";
    EXPECT_EQ(logger.streamsStarted(), 1u) << "read again";
    EXPECT_TRUE(filesIn(transfer.path(), ".datx").empty());
    EXPECT_FALSE(logger.state().downloadedMark);
    ASSERT_NE(logger.memory(), nullptr);
    EXPECT_EQ(logger.memory()->stopSector(), stop);
    EXPECT_EQ(logger.state().startBlock, startBlock);
}

TEST_F(WorkflowTest, AnArrivalDuringTheDownloadStartsANewConnectionOnceTheJobHasEnded)
{
    plugLogger(LoggerFamily::MK4, 75);
    makeApp();
    int downloads = 0;
    QObject::connect(&app->uiState(), &UIState_KIVtransfer::downloadingChanged, [&] {
        if (!app->uiState().downloading() || ++downloads > 1)
            return;
        // Another logger's arrival, while the download job runs.
        QTimer::singleShot(0, app.get(), [this] {
            EXPECT_FALSE(app->uiState().updatingConnections());
            app->triggerConnection();
            EXPECT_TRUE(app->uiState().updatingConnections());
            EXPECT_EQ(app->connectionLogic().getStage(), 0);
            // A second arrival while connecting changes nothing.
            app->triggerConnection();
        });
    });
    signIn();
    ASSERT_TRUE(waitUntil([&] { return settled(); }, kRoadTimeoutMs));
    settle();

    EXPECT_EQ(app->uiState().requestedPanel(), Panel::PANEL_PROCESS_COMPLETE) << app->uiState().errorText().toStdString();
    EXPECT_EQ(downloads, 2);
    EXPECT_EQ(cloud.requestsTo(kUploadPath).size(), 1);
    EXPECT_EQ(filesIn(uploadsFolder, ".datx").size(), 1u);
}

// While the controller waits for the cloud's word on a logger, the user swaps it for another. The
// connection ends on the cloud's silence, and the newcomer is not left where it is: its arrival,
// heard while the connection was being made, is taken up once that connection has ended. In the
// same socket only the port's serial text tells the two apart.
TEST_F(WorkflowTest, AnArrivalDuringAConnectionIsHeardOnceTheConnectionEnds)
{
    const struct Case {
        const char* name;
        bool sameSocket;
        std::uint16_t serial;  // the first logger's; the newcomer's is the next
    } cases[] = {{"another socket", false, 210}, {"the same socket", true, 212}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        const ftdi::emu::PortId first = plugLogger(LoggerFamily::MK4, c.serial);
        const std::string firstSerial = "MK" + loggers.back()->identity().serialNumberText();
        emulator::LoggerEmulator& newcomer = makeLogger(LoggerFamily::MK4, static_cast<std::uint16_t>(c.serial + 1));
        const std::string newSerial = "MK" + newcomer.identity().serialNumberText();
        const std::vector<std::uint8_t> recorded = testing_support::recordedData(newcomer);
        const int asked = cloud.requestsTo(kPermissionPath).size();
        const int uploaded = cloud.requestsTo(kUploadPath).size();
        cloud.script(kPermissionPath, {{"never_answer", true}});
        makeApp();
        signIn();
        ASSERT_TRUE(waitUntil(
            [&] { return cloud.requestsTo(kPermissionPath).size() == asked + 1 && app->cloudAnswerTimer().isActive(); },
            kRoadTimeoutMs));
        EXPECT_EQ(askedSerial(cloud.requestsTo(kPermissionPath).at(asked)), firstSerial);

        // What the window passes on of the swap.
        const std::uint32_t location = c.sameSocket ? bus.status(first).locationId : 0x51;
        bus.unplug(first);
        app->onDeviceRemoved();
        bus.plug(portOf(newcomer, location));
        app->triggerConnection();
        EXPECT_TRUE(app->uiState().updatingConnections());
        cloud.unscript(kPermissionPath);
        ASSERT_TRUE(test::fire(app->cloudAnswerTimer()));
        EXPECT_EQ(app->uiState().requestedPanel(), Panel::PANEL_CLOUD_ERROR);

        ASSERT_TRUE(waitUntil([&] { return app->uiState().updatingConnections(); })) << "the arrival was dropped";
        ASSERT_TRUE(waitUntil([&] { return app->uiState().requestedPanel() == Panel::PANEL_PROCESS_COMPLETE; },
                              kRoadTimeoutMs))
            << app->uiState().requestedPanel() << " " << app->uiState().errorText().toStdString();
        settle();
        const QJsonArray permissions = cloud.requestsTo(kPermissionPath);
        ASSERT_EQ(permissions.size(), asked + 2);
        EXPECT_EQ(askedSerial(permissions.at(asked + 1)), newSerial);
        const QJsonArray uploads = cloud.requestsTo(kUploadPath);
        ASSERT_EQ(uploads.size(), uploaded + 1);
        EXPECT_EQ(uploadedSerial(uploads.at(uploaded)), newSerial);
        EXPECT_TRUE(cloudHolds(recorded));
        EXPECT_EQ(programmedSeconds(newcomer), 86400);
    }
}

// A second logger plugged in beside the first as its connection ends (the battery test done, the
// device layer past its last look at the bus): the first logger's road goes on to its end, and
// the newcomer, heard while that connection was being made, is taken once the road has ended
// and its logger has been pulled out.
TEST_F(WorkflowTest, ALoggerPluggedInDuringAConnectionIsTakenOnceTheRoadHasEndedAndItsLoggerIsOut)
{
    const ftdi::emu::PortId firstPort = plugLogger(LoggerFamily::MK4, 226);
    emulator::LoggerEmulator& first = *loggers.back();
    const std::string firstSerial = "MK" + first.identity().serialNumberText();
    const std::vector<std::uint8_t> firstRecorded = testing_support::recordedData(first);
    emulator::LoggerEmulator& newcomer = makeLogger(LoggerFamily::MK4, 227);
    const std::string newSerial = "MK" + newcomer.identity().serialNumberText();
    const std::vector<std::uint8_t> newRecorded = testing_support::recordedData(newcomer);
    makeApp();
    bool tested = false;
    bool plugged = false;
    // The battery test has ended and the controller is taking its result: the window hears of the
    // newcomer while the connection is still being made.
    QObject::connect(&app->uiState(), &UIState_KIVtransfer::batteryTestingChanged, [&] {
        tested |= app->uiState().batteryTesting();
        if (!tested || app->uiState().batteryTesting() || plugged)
            return;
        plugged = true;
        bus.plug(portOf(newcomer, 0x52));
        EXPECT_TRUE(app->uiState().updatingConnections());
        app->triggerConnection();
    });
    signIn();
    ASSERT_TRUE(waitUntil([&] { return plugged && settled(); }, kRoadTimeoutMs));
    settle();

    EXPECT_EQ(app->uiState().requestedPanel(), Panel::PANEL_PROCESS_COMPLETE) << app->uiState().errorText().toStdString();
    EXPECT_EQ(shown, (std::vector<std::string>{"ReadyPanel", "AttemptingToConnectPanel", "DownloadPanel", "VerifyPanel",
                                               "UploadPanel", "SettingUpRecordingPanel", "ProcessCompletePanel"}));
    EXPECT_TRUE(cloudHolds(firstRecorded));
    EXPECT_EQ(programmedSeconds(first), 86400);
    const QJsonArray asked = cloud.requestsTo(kPermissionPath);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(askedSerial(asked.at(0)), firstSerial);

    // The first logger goes; the newcomer's road runs whole.
    shown.clear();
    bus.unplug(firstPort);
    app->onDeviceRemoved();
    ASSERT_TRUE(waitUntil(
        [&] {
            return sawPanel("AttemptingToConnectPanel") &&
                   app->uiState().requestedPanel() == Panel::PANEL_PROCESS_COMPLETE;
        },
        kRoadTimeoutMs))
        << "the newcomer was not taken: panel " << app->uiState().requestedPanel() << " "
        << app->uiState().errorText().toStdString();
    settle();
    const QJsonArray permissions = cloud.requestsTo(kPermissionPath);
    ASSERT_EQ(permissions.size(), 2);
    EXPECT_EQ(askedSerial(permissions.at(1)), newSerial);
    const QJsonArray uploads = cloud.requestsTo(kUploadPath);
    ASSERT_EQ(uploads.size(), 2);
    EXPECT_EQ(uploadedSerial(uploads.at(0)), firstSerial);
    EXPECT_EQ(uploadedSerial(uploads.at(1)), newSerial);
    EXPECT_TRUE(cloudHolds(newRecorded));
    EXPECT_EQ(programmedSeconds(newcomer), 86400);
}

// The same newcomer followed as the main command follows the window: the recorder, told of each
// plug-in and removal as the scenario makes it, hears from the controller that the newcomer waits
// and when it is taken. The first road ends with its own logger alone; the newcomer's road is a
// road of its own, in a folder named after it, from the taking to its end; and the program,
// whose scenario is over once the first logger is out, quits only after that road has ended.
TEST_F(WorkflowTest, ALoggerTakenOnceTheRoadHasEndedIsFollowedOnARoadOfItsOwn)
{
    constexpr int kFirst = 226;
    constexpr int kNewcomer = 227;
    const ftdi::emu::PortId firstPort = plugLogger(LoggerFamily::MK4, kFirst);
    emulator::LoggerEmulator& newcomer = makeLogger(LoggerFamily::MK4, kNewcomer);
    makeApp();
    test::TempFolder roads;
    int quits = 0;
    RoadRecorder recorder(app->uiState(),
                          {[] {
                               QImage image(16, 9, QImage::Format_ARGB32);
                               image.fill(Qt::darkCyan);
                               return image;
                           },
                           [this] { app->confirmRecordingSetup(); }, [&quits] { ++quits; }, [] { return QString(); }},
                          {QString::fromStdString(roads.str()), false, true});
    recorder.listenTo(*app);
    QSignalSpy ended(&recorder, &RoadRecorder::roadEnded);
    // Each panel comes into view as it is switched to, as the main QML's first panel does.
    QObject::connect(&app->uiState(), &UIState_KIVtransfer::switchPanelRequested,
                     [this] { app->uiState().panelShown(); });
    recorder.loggerPlugged(1, "MK4", kFirst);
    bool tested = false;
    bool plugged = false;
    QObject::connect(&app->uiState(), &UIState_KIVtransfer::batteryTestingChanged, [&] {
        tested |= app->uiState().batteryTesting();
        if (!tested || app->uiState().batteryTesting() || plugged)
            return;
        plugged = true;
        recorder.loggerPlugged(2, "MK4", kNewcomer);
        bus.plug(portOf(newcomer, 0x52));
        app->triggerConnection();
    });
    signIn();
    ASSERT_TRUE(waitUntil([&] { return !ended.isEmpty(); }, kRoadTimeoutMs)) << "the first road did not end";
    ASSERT_TRUE(plugged);

    // The scenario's last step: the first logger goes.
    shown.clear();
    recorder.loggerUnplugged(kFirst);
    bus.unplug(firstPort);
    app->onDeviceRemoved();
    recorder.scenarioOver();
    ASSERT_TRUE(waitUntil(
        [&] {
            return sawPanel("AttemptingToConnectPanel") &&
                   app->uiState().requestedPanel() == Panel::PANEL_PROCESS_COMPLETE;
        },
        kRoadTimeoutMs))
        << "the newcomer was not taken: panel " << app->uiState().requestedPanel();
    ASSERT_TRUE(waitUntil([&] { return quits > 0; }, kRoadTimeoutMs)) << "no quit once the newcomer's road had ended";

    std::vector<QJsonObject> events;
    QFile file(QDir(QString::fromStdString(roads.str())).filePath(RoadRecorder::kEventsFile));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            events.push_back(QJsonDocument::fromJson(line).object());
    }
    // Each event, as "event road serial(s)" or "event road serials last_panel", in the order told.
    std::vector<std::string> told;
    for (const QJsonObject& e : events) {
        const std::string kind = e.value("event").toString().toStdString();
        const std::string road = std::to_string(e.value("road").toInt());
        if (kind == "road_ended") {
            std::string serials;
            for (const QJsonValue& serial : e.value("serials").toArray()) {
                if (!serials.empty())
                    serials += ',';
                serials += std::to_string(serial.toInt());
            }
            told.push_back(kind + " " + road + " " + serials + " " + e.value("last_panel").toString().toStdString());
        } else if (kind == "plugged" || kind == "unplugged" || kind == "waits" || kind == "taken" ||
                   kind == "joined" || kind == "not_taken") {
            told.push_back(kind + " " + road + " " + std::to_string(e.value("serial").toInt()));
        } else if (kind == "scenario_over" || kind == "quit") {
            told.push_back(kind);
        }
    }
    EXPECT_EQ(told, (std::vector<std::string>{"plugged 1 226", "plugged 1 227", "waits 1 227",
                                              "road_ended 1 226 ProcessCompletePanel", "unplugged 0 226",
                                              "scenario_over", "taken 2 227", "road_ended 2 227 ProcessCompletePanel",
                                              "quit"}));
    ASSERT_EQ(ended.size(), 2);
    EXPECT_EQ(ended.at(0).at(0).value<QList<int>>(), QList<int>{1});
    EXPECT_EQ(ended.at(1).at(0).value<QList<int>>(), QList<int>{2});
    const QStringList pictures = QDir(QDir(QString::fromStdString(roads.str())).filePath(QString::number(kNewcomer)))
                                     .entryList({"*.png"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(pictures.isEmpty()) << "no folder of pictures for the newcomer's road";
    EXPECT_EQ(pictures.front(), "01_AttemptingToConnect.png");
    EXPECT_EQ(pictures.back(), QString("%1_ProcessComplete.png").arg(pictures.size(), 2, 10, QChar('0')));
    EXPECT_EQ(quits, 1);
}

// A second logger plugged in while the first one's connection is under way, at one of its stages
// or during its battery test, with the first logger still on its port: the device layer sees the
// driver count one port more than it holds, and the window hears of the arrival. Neither ends,
// restarts or fails the first road: it goes on to its end with its own logger alone, and nothing
// is said to the newcomer. Once the first logger is pulled out, the newcomer is taken on a road of
// its own. Each case is a test of its own, so that CTest runs them side by side: each waits on
// two roads.
struct ArrivalCase {
    const char* name;
    int stage;  // the connection stage under way; kDuringTheBatteryTest for the battery test
    int nthWrite;  // the newcomer comes with this write to a logger, counted from the stage's start
    bool docked;   // the first logger in slot 2 of a motiDOCK, the newcomer in slot 5
};
constexpr int kDuringTheBatteryTest = 9;
void PrintTo(const ArrivalCase& c, std::ostream* out) { *out << c.name; }

class ANewcomerDuringTheConnection : public WorkflowTest, public ::testing::WithParamInterface<ArrivalCase> {};

const ArrivalCase kArrivalCases[] = {
    {"Stage2", 2, 1, false},
    {"Stage4", 4, 3, false},
    {"Stage7", 7, 2, false},
    {"TheBatteryTest", kDuringTheBatteryTest, 5, false},
    {"Stage4InADock", 4, 3, true},
    {"TheBatteryTestInADock", kDuringTheBatteryTest, 5, true},
};

TEST_P(ANewcomerDuringTheConnection, WaitsWhileTheFirstLoggersRoadGoesOnToItsEnd)
{
    const ArrivalCase& c = GetParam();
    std::optional<usb::EmulatedUsbTree::HubId> dock;
    if (c.docked)
        dock = addDock(7);
    emulator::LoggerEmulator& first = makeLogger(LoggerFamily::MK4, 250);
    const std::string firstSerial = "MK" + first.identity().serialNumberText();
    const std::vector<std::uint8_t> firstRecorded = testing_support::recordedData(first);
    const ftdi::emu::PortId firstPort = dock ? tree.plugSerialPort(*dock, 2, portOf(first)) : bus.plug(portOf(first, 0x41));
    emulator::LoggerEmulator& newcomer = makeLogger(LoggerFamily::MK4, 251);
    const std::string newSerial = "MK" + newcomer.identity().serialNumberText();
    const std::vector<std::uint8_t> newRecorded = testing_support::recordedData(newcomer);
    makeApp();

    // Plugged in on the job's thread, in the middle of the stage; the window hears of it on its
    // own thread before the job goes on, so that it hears while the connection is under way.
    std::optional<ftdi::emu::PortId> newPort;
    int heardInStage = -1;
    bool heardInTheBatteryTest = false;
    bool heardWhileConnecting = false;
    const auto plugNewcomer = [&](ftdi::emu::EmulatedBus& b) {
        const ftdi::emu::PortId port =
            dock ? tree.plugSerialPort(*dock, 5, portOf(newcomer)) : b.plug(portOf(newcomer, 0x42));
        QMetaObject::invokeMethod(
            app.get(),
            [&, port] {
                newPort = port;
                heardInStage = app->connectionLogic().getStage();
                heardInTheBatteryTest = app->uiState().batteryTesting();
                heardWhileConnecting = app->uiState().updatingConnections();
                app->triggerConnection();
            },
            Qt::BlockingQueuedConnection);
    };
    // Armed as the stage before ends, or as the battery test is about to start: no logger hears a
    // byte between then and the stage's start.
    bool armed = false;
    const auto arm = [&] {
        if (!std::exchange(armed, true))
            bus.onCall(ftdi::emu::DriverCall::Write, c.nthWrite, plugNewcomer);
    };
    ConnectionLogic& connection = app->connectionLogic();
    if (c.stage == 2)
        QObject::connect(&connection, &ConnectionLogic::stage1Complete, arm);
    if (c.stage == 4)
        QObject::connect(&connection, &ConnectionLogic::stage3Complete, arm);
    if (c.stage == 7) {
        // Stage 7 asks again only what stage 3 could not read: the first logger says nothing
        // during stage 3.
        QObject::connect(&connection, &ConnectionLogic::stage2Complete, [&] { first.faults().silent = true; });
        QObject::connect(&connection, &ConnectionLogic::stage3Complete, [&] { first.faults().silent = false; });
        QObject::connect(&connection, &ConnectionLogic::stage6Complete, arm);
    }
    if (c.stage == kDuringTheBatteryTest) {
        QObject::connect(&app->uiState(), &UIState_KIVtransfer::batteryTestingChanged, [&] {
            if (app->uiState().batteryTesting())
                arm();
        });
    }
    signIn();
    ASSERT_TRUE(waitUntil([&] { return newPort && heardInStage >= 0 && settled(); }, kRoadTimeoutMs))
        << "panel " << app->uiState().requestedPanel() << ", newcomer " << (newPort ? "plugged" : "not plugged");
    settle();

    EXPECT_EQ(heardInStage, c.stage == kDuringTheBatteryTest ? 8 : c.stage);
    EXPECT_EQ(heardInTheBatteryTest, c.stage == kDuringTheBatteryTest);
    EXPECT_TRUE(heardWhileConnecting);
    EXPECT_EQ(app->uiState().requestedPanel(), Panel::PANEL_PROCESS_COMPLETE) << app->uiState().errorText().toStdString();
    EXPECT_EQ(shown, (std::vector<std::string>{"ReadyPanel", "AttemptingToConnectPanel", "DownloadPanel", "VerifyPanel",
                                               "UploadPanel", "SettingUpRecordingPanel", "ProcessCompletePanel"}));
    const QJsonArray asked = cloud.requestsTo(kPermissionPath);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(askedSerial(asked.at(0)), firstSerial);
    ASSERT_EQ(cloud.requestsTo(kUploadPath).size(), 1);
    EXPECT_EQ(uploadedSerial(cloud.requestsTo(kUploadPath).at(0)), firstSerial);
    EXPECT_TRUE(cloudHolds(firstRecorded));
    EXPECT_EQ(programmedSeconds(first), 86400);
    // Nothing was said to the newcomer.
    EXPECT_EQ(bus.status(*newPort).bytesWritten, 0u);
    EXPECT_FALSE(newcomer.state().downloadedMark);

    // The first logger goes; the newcomer's road runs whole.
    shown.clear();
    if (dock)
        tree.removeDevice(*dock, 2);
    else
        bus.unplug(firstPort);
    app->onDeviceRemoved();
    ASSERT_TRUE(waitUntil(
        [&] {
            return sawPanel("AttemptingToConnectPanel") &&
                   app->uiState().requestedPanel() == Panel::PANEL_PROCESS_COMPLETE;
        },
        kRoadTimeoutMs))
        << "the newcomer was not taken: panel " << app->uiState().requestedPanel() << " "
        << app->uiState().errorText().toStdString();
    settle();
    const QJsonArray permissions = cloud.requestsTo(kPermissionPath);
    ASSERT_EQ(permissions.size(), 2);
    EXPECT_EQ(askedSerial(permissions.at(1)), newSerial);
    const QJsonArray uploads = cloud.requestsTo(kUploadPath);
    ASSERT_EQ(uploads.size(), 2);
    EXPECT_EQ(uploadedSerial(uploads.at(1)), newSerial);
    EXPECT_TRUE(cloudHolds(newRecorded));
    EXPECT_EQ(programmedSeconds(newcomer), 86400);
    app->usbManager().waitAllThreadsComplete();
}

INSTANTIATE_TEST_SUITE_P(WorkflowTest, ANewcomerDuringTheConnection, ::testing::ValuesIn(kArrivalCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorkflowTest, TheVersionAnswerDecidesWhatThePlugInDoes)
{
    struct Case {
        const char* name;
        bool logger;
        QJsonObject versionAnswer;  // empty: the stand-in's newer version
        int panel;
    };
    const QJsonObject sameVersion = jsonAnswer(
        {{"version", AppLogic_KIVtransfer::kSoftwareVersion}, {"updateLinkText", ""}, {"updateLinkUrl", ""}});
    const Case cases[] = {
        {"no logger attached", false, sameVersion, Panel::PANEL_READY},
        {"newer version", true, {}, Panel::PANEL_SOFTWARE_UPDATE},
        {"version check failed", true, {{"status", 500}, {"body", "{}"}}, Panel::PANEL_CLOUD_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        if (c.logger)
            plugLogger(LoggerFamily::MK4, 81);
        if (c.versionAnswer.isEmpty())
            cloud.unscript(kVersionPath);
        else
            cloud.script(kVersionPath, c.versionAnswer);
        makeApp();
        int connections = 0;
        QObject::connect(&app->uiState(), &UIState_KIVtransfer::updatingConnectionsChanged, [&] {
            connections += app->uiState().updatingConnections() ? 1 : 0;
        });
        signIn();
        ASSERT_TRUE(waitUntil([&] {
            return c.panel == Panel::PANEL_READY ? connections == 1 && !app->uiState().updatingConnections()
                                                 : app->uiState().requestedPanel() == c.panel;
        }));
        EXPECT_EQ(app->uiState().requestedPanel(), c.panel);
        // While an update waits, every plug-in only offers it again.
        if (c.panel == Panel::PANEL_SOFTWARE_UPDATE) {
            app->triggerConnection();
            EXPECT_EQ(app->uiState().requestedPanel(), c.panel);
            EXPECT_FALSE(app->uiState().updatingConnections());
        }
        if (c.panel == Panel::PANEL_CLOUD_ERROR) {
            EXPECT_EQ(app->uiState().errorText(), AppLogic_KIVtransfer::kCheckInternetText);
        }
        app->usbManager().waitAllThreadsComplete();
    }
    EXPECT_EQ(cloud.requestsTo(kPermissionPath).size(), 0);
}

// The version check answers after the sign-in, and a logger plugged in meanwhile is already on
// its road when the answer comes: the road goes on with its own panels to its end, and no panel
// of the answer shows in their place. A newer version is offered at the next plug-in, in place
// of a connection.
TEST_F(WorkflowTest, AVersionAnswerDuringARoadLeavesTheRoadToGoOn)
{
    const struct Case {
        const char* name;
        const char* answerOn;  // the road's panel on whose first request the answer comes
        bool newer;  // a newer version; otherwise the check failed
        bool asks;  // not continuous: "Start new recording?" waits for the user
    } cases[] = {
        {"newer version while connecting", "AttemptingToConnectPanel", true, false},
        {"newer version during the download", "DownloadPanel", true, false},
        {"newer version while the question waits", "SetupOptionsPanel", true, true},
        {"failed check during the upload", "UploadPanel", false, false},
    };
    std::uint16_t serialLow = 232;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        emulator::LoggerEmulator& logger = nextCaseLogger(serialLow++);
        const std::vector<std::uint8_t> recorded = testing_support::recordedData(logger);
        setRemoteParams(!c.asks, 3600);
        makeApp();
        bool answered = false;
        onFirstRequestOf(c.answerOn, [&] {
            QTimer::singleShot(0, app.get(), [&] {
                answered = true;
                if (c.newer)
                    app->onSoftwareVersionSuccess("1.0.7.0", "", "");
                else
                    app->onSoftwareVersionFailed(NO_CONNECTION);
            });
        });
        signIn();
        if (c.asks) {
            ASSERT_TRUE(waitUntil([&] { return answered && settled(); }, kRoadTimeoutMs));
            ASSERT_EQ(app->uiState().requestedPanel(), Panel::PANEL_SETUP_OPTIONS);
            app->confirmRecordingSetup();
        }
        ASSERT_TRUE(waitUntil(
            [&] { return answered && settled() && app->uiState().requestedPanel() != Panel::PANEL_SETUP_OPTIONS; },
            kRoadTimeoutMs));
        settle();

        EXPECT_EQ(app->uiState().requestedPanel(), Panel::PANEL_PROCESS_COMPLETE)
            << app->uiState().errorText().toStdString();
        std::vector<std::string> road{"ReadyPanel", "AttemptingToConnectPanel", "DownloadPanel", "VerifyPanel",
                                      "UploadPanel"};
        if (c.asks)
            road.push_back("SetupOptionsPanel");
        road.insert(road.end(), {"SettingUpRecordingPanel", "ProcessCompletePanel"});
        EXPECT_EQ(shown, road);
        EXPECT_TRUE(cloudHolds(recorded));
        EXPECT_EQ(programmedSeconds(logger), 3600);
        EXPECT_FALSE(app->uiState().updatingConnections());
        if (c.newer) {
            const int asked = cloud.requestsTo(kPermissionPath).size();
            app->triggerConnection();
            EXPECT_EQ(app->uiState().requestedPanel(), Panel::PANEL_SOFTWARE_UPDATE);
            EXPECT_FALSE(app->uiState().updatingConnections());
            ASSERT_NO_FATAL_FAILURE(waitForTheRequestedPanel());
            EXPECT_EQ(cloud.requestsTo(kPermissionPath).size(), asked);
        }
        app->usbManager().waitAllThreadsComplete();
    }
}

// The version check may answer only once a logger plugged in after the sign-in has come to the
// end of its road, still plugged in. The answer starts no connection and takes no end panel's
// place, whatever it says: the logger is connected again only when it is plugged in again, and a
// newer version is offered then.
TEST_F(WorkflowTest, AVersionAnswerAfterARoadHasEndedLeavesItsEndPanel)
{
    const QJsonObject sameVersion = jsonAnswer(
        {{"version", AppLogic_KIVtransfer::kSoftwareVersion}, {"updateLinkText", ""}, {"updateLinkUrl", ""}});
    const QJsonObject newerVersion = jsonAnswer({{"version", "1.0.7.0"}, {"updateLinkText", ""}, {"updateLinkUrl", ""}});
    const struct Case {
        const char* name;
        LoggerFamily family;
        QJsonObject answer;
        int endPanel;
    } cases[] = {
        {"own version after the set-up", LoggerFamily::MK4, sameVersion, Panel::PANEL_PROCESS_COMPLETE},
        {"own version on an mK3's error panel", LoggerFamily::mK3, sameVersion, Panel::PANEL_DEVICE_ERROR},
        {"failed check after the set-up", LoggerFamily::MK4, {{"status", 500}, {"body", "{}"}},
         Panel::PANEL_PROCESS_COMPLETE},
        {"newer version after the set-up", LoggerFamily::MK4, newerVersion, Panel::PANEL_PROCESS_COMPLETE},
    };
    registerCommsFailureMetaType();
    std::uint16_t serialLow = 242;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        QJsonObject held = c.answer;
        held.insert("held", true);
        cloud.script(kVersionPath, held);
        makeApp();
        int connections = 0;
        QObject::connect(&app->uiState(), &UIState_KIVtransfer::updatingConnectionsChanged, [&] {
            connections += app->uiState().updatingConnections() ? 1 : 0;
        });
        QSignalSpy answered(&app->cloudAuth(), &KivCloudAuth::softwareVersionSuccess);
        QSignalSpy failed(&app->cloudAuth(), &KivCloudAuth::softwareVersionFailed);
        const int checks = cloud.requestsTo(kVersionPath).size();
        signIn();
        ASSERT_TRUE(waitUntil([&] { return cloud.requestsTo(kVersionPath).size() == checks + 1; }));
        // Plugged in once signed in: the window hears the arrival.
        plugLogger(c.family, serialLow++);
        app->triggerConnection();
        ASSERT_TRUE(waitUntil([&] { return settled(); }, kRoadTimeoutMs)) << app->uiState().requestedPanel();
        settle();
        ASSERT_EQ(app->uiState().requestedPanel(), c.endPanel) << app->uiState().errorText().toStdString();
        ASSERT_EQ(connections, 1);
        const std::string endPanel = shown.back();
        const int asked = cloud.requestsTo(kPermissionPath).size();

        cloud.release(kVersionPath);
        ASSERT_TRUE(waitUntil([&] { return answered.size() + failed.size() == 1; }));
        EXPECT_EQ(app->uiState().requestedPanel(), c.endPanel);
        EXPECT_FALSE(app->uiState().updatingConnections());
        ASSERT_NO_FATAL_FAILURE(waitForTheRequestedPanel());
        EXPECT_EQ(shown.back(), endPanel);
        EXPECT_EQ(connections, 1);
        EXPECT_EQ(cloud.requestsTo(kPermissionPath).size(), asked);
        if (c.answer == newerVersion) {
            app->triggerConnection();
            EXPECT_EQ(app->uiState().requestedPanel(), Panel::PANEL_SOFTWARE_UPDATE);
            EXPECT_EQ(connections, 1);
        }
        app->usbManager().waitAllThreadsComplete();
    }
}

TEST_F(WorkflowTest, AFailedSignInIsShownOnThePlugInAndTriedAgain)
{
    plugLogger(LoggerFamily::MK4, 91);
    makeApp();
    // Before any answer a plug-in shows nothing yet: it waits for the sign-in.
    app->triggerConnection();
    EXPECT_EQ(app->uiState().requestedPanel(), Panel::PANEL_READY);

    cloud.script("/creg", {{"status", 500}, {"body", "{}"}, {"times", 1}});
    app->checkAuth();
    ASSERT_TRUE(waitUntil([&] { return app->failedLogin() || app->failedClientCredentials(); }));
    ASSERT_TRUE(waitUntil([&] { return app->uiState().requestedPanel() == Panel::PANEL_CLOUD_ERROR; }));
    EXPECT_EQ(app->uiState().errorText(), AppLogic_KIVtransfer::kCheckInternetText);
    ASSERT_TRUE(waitUntil([&] { return cloud.requestsTo("/creg").size() > 1; }));
}

TEST_F(WorkflowTest, AnUnreadableDatabaseDoesNotStopTheRoad)
{
    plugLogger(LoggerFamily::MK4, 95);
    makeApp();
    // The database goes away after start-up: every table operation now fails.
    QObject::connect(&app->uiState(), &UIState_KIVtransfer::batteryTestingChanged, [this] {
        if (app->uiState().batteryTesting())
            fs::remove_all(paths.appDataFolder);
    });
    log::ScopedObserver log;
    signIn();
    ASSERT_TRUE(waitUntil([&] { return settled(); }, kRoadTimeoutMs));

    EXPECT_EQ(app->uiState().requestedPanel(), Panel::PANEL_PROCESS_COMPLETE) << app->uiState().errorText().toStdString();
    EXPECT_TRUE(log.contains("Remote download state of "));
    EXPECT_EQ(filesIn(uploadsFolder, ".datx").size(), 1u);
}

TEST_F(WorkflowTest, QmlReachesTheControllersPartsAsSingletonsThatItNeverDeletes)
{
    makeApp();
    app->registerQmlTypes(nullptr);
    app->uiState().setErrorText("shown");
    {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQml 2.15\nimport KIVtech.singletons 1.0\nQtObject {\n"
                          "property string error: UiState.errorText\n"
                          "property bool offline: AppLogic.offlineMode\n"
                          "property int rows: ConnectionListModel.count\n"
                          "property string folder: SettingsState.transferFilesFolder\n"
                          "property bool poller: ConnectionLogic !== null\n}",
                          QUrl());
        std::unique_ptr<QObject> object(component.create());
        ASSERT_NE(object, nullptr) << component.errorString().toStdString();
        EXPECT_EQ(object->property("error").toString(), "shown");
        EXPECT_TRUE(object->property("offline").toBool());
        EXPECT_EQ(object->property("rows").toInt(), 0);
        EXPECT_EQ(object->property("folder").toString(), app->settings().transferFilesFolder());
        EXPECT_TRUE(object->property("poller").toBool());
    }
    // The engine is gone; the objects it showed are still the controller's.
    EXPECT_EQ(app->uiState().errorText(), "shown");
}


// A recording is known by its logger's serial and its start, so the state one logger's road
// leaves behind never decides another logger's road, however many rows a dock adds.
TEST_F(WorkflowTest, ADockedLoggerIsKeyedByItsOwnSerialSoTheNextLoggerInTheSlotIsDownloaded)
{
    struct Case {
        const char* name;
        bool docked;    // in a dock's slot; otherwise on the root hub beside an empty dock
        unsigned port;  // the dock's slot, or the root hub's port
    };
    const Case cases[] = {
        {"dock slot 1", true, 1},
        {"dock slot 4", true, 4},
        {"beside an empty dock", false, 3},
    };
    unsigned busNumber = 1;
    std::uint16_t serialLow = 120;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto root = tree.addRootHub(busNumber, 4);
        const auto dock = tree.addDock(root, 1, "DOCK-" + std::to_string(busNumber), 7);
        ++busNumber;
        const auto hub = c.docked ? dock : root;

        // The first logger's road stops after its upload: the user starts no new recording.
        app.reset();
        shown.clear();
        setRemoteParams(false, 3600);
        emulator::LoggerEmulator& first = makeLogger(LoggerFamily::MK4, serialLow++);
        tree.plugSerialPort(hub, c.port, portOf(first));
        makeApp();
        signIn();
        ASSERT_TRUE(waitUntil([&] { return settled(); }, kRoadTimeoutMs));
        ASSERT_EQ(app->uiState().requestedPanel(), Panel::PANEL_SETUP_OPTIONS)
            << app->uiState().errorText().toStdString();
        app->noRecordingSetup();
        const std::string firstSerial = loggerSerial();
        const std::string firstStart = loggerRecordingStart();
        EXPECT_EQ(stateOf(firstSerial, firstStart), 2);
        EXPECT_EQ(askedSerial(cloud.requestsTo(kPermissionPath).last()), firstSerial);

        // Out of the slot; the next logger goes into the same one, and the cloud asks for
        // continuous recording, which programs without a click.
        tree.removeDevice(hub, c.port);
        app->onDeviceRemoved();
        EXPECT_EQ(app->uiState().requestedPanel(), Panel::PANEL_READY);
        ASSERT_TRUE(waitUntil([&] { return !shown.empty() && shown.back() == "ReadyPanel"; }));
        setRemoteParams(true, 86400);
        emulator::LoggerEmulator& second = makeLogger(LoggerFamily::MK4, serialLow++);
        const std::vector<std::uint8_t> recorded = testing_support::recordedData(second);
        tree.plugSerialPort(hub, c.port, portOf(second));
        shown.clear();
        app->triggerConnection();
        ASSERT_TRUE(waitUntil([&] { return settled(); }, kRoadTimeoutMs));
        settle();

        EXPECT_EQ(app->uiState().requestedPanel(), Panel::PANEL_PROCESS_COMPLETE)
            << app->uiState().errorText().toStdString();
        EXPECT_EQ(shown, (std::vector<std::string>{"AttemptingToConnectPanel", "DownloadPanel", "VerifyPanel",
                                                   "UploadPanel", "SettingUpRecordingPanel", "ProcessCompletePanel"}));
        const std::string secondSerial = loggerSerial();
        EXPECT_NE(secondSerial, firstSerial);
        EXPECT_EQ(askedSerial(cloud.requestsTo(kPermissionPath).last()), secondSerial);
        EXPECT_EQ(askedSerial(cloud.requestsTo(kParamsPath).last()), secondSerial);
        EXPECT_EQ(uploadedSerial(cloud.requestsTo(kUploadPath).last()), secondSerial);
        EXPECT_TRUE(cloudHolds(recorded));
        EXPECT_EQ(programmedSeconds(second), 86400);
        // Each recording has its own row.
        EXPECT_EQ(stateOf(firstSerial, firstStart), 2);
        EXPECT_EQ(remoteDownloadState(), -1);

        app->usbManager().waitAllThreadsComplete();
        tree.removeDevice(hub, c.port);
        tree.removeDevice(root, 1);
    }
}

TEST_F(WorkflowTest, ARecordingWithoutAKeyOfItsOwnIsDownloadedWhateverThePlaceholderRowSays)
{
    // Two loggers, one of which never answers: the road goes on with the other under the
    // placeholder serial, whose row an earlier road left at "uploaded".
    plugLogger(LoggerFamily::Micro, 131);
    const std::vector<std::uint8_t> recorded = testing_support::recordedData(*loggers.back());
    plugLogger(LoggerFamily::MK4, 132);
    loggers.back()->faults().silent = true;
    makeApp();
    app->dbTables().getRemoteDownloadsStateDB()->insert("TEST_SERIAL", "", "", 2);
    signIn();
    ASSERT_TRUE(waitUntil([&] { return settled(); }, kRoadTimeoutMs));
    settle();

    EXPECT_EQ(app->uiState().requestedPanel(), Panel::PANEL_PROCESS_COMPLETE) << app->uiState().errorText().toStdString();
    EXPECT_TRUE(sawPanel("DownloadPanel"));
    EXPECT_EQ(uploadedSerial(cloud.requestsTo(kUploadPath).last()), "TEST_SERIAL");
    EXPECT_TRUE(cloudHolds(recorded));
}

// A re-plug abandons the road on the spot: the steps it had queued (the verification start,
// the upload, the programming) never act on the new connection. The new connection's
// permission answer comes late, so that each old step falls due while no job is in the slot,
// between two of its stages.
TEST_F(WorkflowTest, AnAbandonedRoadsQueuedStepsDoNotActInTheNextRoad)
{
    struct Case {
        const char* name;
        int replugOn;  // the old road's panel on which the logger is plugged in again
        std::vector<std::string> shown;  // from the re-plug on
    };
    // The old road's panel still shows for a moment, then the new road's.
    const Case cases[] = {
        {"verification start",
         Panel::PANEL_VERIFY,
         {"VerifyPanel", "AttemptingToConnectPanel", "DownloadPanel", "VerifyPanel", "UploadPanel",
          "SettingUpRecordingPanel", "ProcessCompletePanel"}},
        {"upload",
         Panel::PANEL_UPLOAD,
         {"UploadPanel", "AttemptingToConnectPanel", "DownloadPanel", "VerifyPanel", "UploadPanel",
          "SettingUpRecordingPanel", "ProcessCompletePanel"}},
        // Uploaded before the re-plug: the new road goes straight to the programming.
        {"programming",
         Panel::PANEL_SETTING_UP_RECORDING,
         {"SettingUpRecordingPanel", "AttemptingToConnectPanel", "SettingUpRecordingPanel", "ProcessCompletePanel"}},
    };
    std::uint16_t serialLow = 140;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        plugLogger(LoggerFamily::MK4, serialLow++);
        emulator::LoggerEmulator& logger = *loggers.back();
        const std::vector<std::uint8_t> recorded = testing_support::recordedData(logger);
        const std::size_t validationsBefore = uploadedValidationCodes().size();
        log::ScopedObserver log;
        bool replugged = false;
        makeApp();
        // The controller updates the list, then asks for the panel and queues the next step:
        // the re-plug comes as soon as it has returned.
        QObject::connect(&app->connectionListModel(), &QAbstractItemModel::dataChanged, [&] {
            QTimer::singleShot(0, app.get(), [&] {
                if (replugged || app->uiState().requestedPanel() != c.replugOn)
                    return;
                replugged = true;
                bus.unplug(*bus.portAt(0));
                bus.plug(portOf(logger, 0x30));
                shown.clear();
                app->triggerConnection();
                cloud.script(kPermissionPath,
                             {{"status", 200}, {"body", "{\"allowed\": 1}"}, {"delay", 3}, {"times", 1}});
            });
        });
        signIn();
        ASSERT_TRUE(waitUntil([&] { return replugged && !app->uiState().updatingConnections() && settled(); },
                              kRoadTimeoutMs))
            << app->uiState().requestedPanel();
        settle();
        app->usbManager().waitAllThreadsComplete();

        EXPECT_EQ(app->uiState().requestedPanel(), Panel::PANEL_PROCESS_COMPLETE)
            << app->uiState().errorText().toStdString();
        EXPECT_EQ(shown, c.shown);
        // One programming job, the new road's own: none took the slot between its stages.
        EXPECT_EQ(linesContaining(log, "Starting program all thread"), 1u);
        EXPECT_FALSE(log.contains("Another device job is still running"));
        EXPECT_TRUE(cloudHolds(recorded));
        EXPECT_EQ(programmedSeconds(logger), 86400);
        // Every validation record the cloud got is of a verified file: none was written by an
        // old step for a connection that had verified nothing.
        const std::vector<int> codes = uploadedValidationCodes();
        EXPECT_GT(codes.size(), validationsBefore);
        EXPECT_TRUE(std::all_of(codes.begin() + static_cast<std::ptrdiff_t>(validationsBefore), codes.end(),
                                [](int code) { return code == 0; }));
        cloud.unscript(kPermissionPath);
    }
}

// A job that this road did not start may still sit in the slot when a stage falls due: the
// connection ends on the failed-connection panel instead of "Connecting" for ever, and the
// next plug-in, which waits for that job, goes the whole road.
TEST_F(WorkflowTest, AConnectionStageThatCannotStartEndsTheConnectionInsteadOfHanging)
{
    plugLogger(LoggerFamily::MK4, 161);
    makeApp();
    bool taken = false;
    QObject::connect(&app->connectionLogic(), &ConnectionLogic::stage1Complete, [&] {
        if (taken)
            return;
        taken = true;
        // Nobody polls this job, so the slot stays taken.
        app->usbManager().startThread_BatteryTest();
    });
    signIn();
    ASSERT_TRUE(waitUntil([&] { return settled(); }, 30'000)) << app->uiState().requestedPanel();
    EXPECT_EQ(app->uiState().requestedPanel(), Panel::PANEL_DEVICE_ERROR);
    EXPECT_EQ(app->uiState().errorText(), AppLogic_KIVtransfer::kConnectionFailedText);
    EXPECT_FALSE(app->uiState().updatingConnections());

    app->triggerConnection();
    ASSERT_TRUE(waitUntil([&] { return app->uiState().requestedPanel() == Panel::PANEL_PROCESS_COMPLETE; },
                          kRoadTimeoutMs))
        << app->uiState().errorText().toStdString();
    EXPECT_FALSE(app->uiState().updatingConnections());
}

// The downloaded file replaced by a pipe that nobody writes: a verification batch that opens
// it stays on that file until the test (or, at the latest, a watchdog) releases it.
class StuckFile {
public:
    explicit StuckFile(const fs::path& file) : path_(file)
    {
        fs::rename(file, fs::path(file).concat(".kept"));
        made_ = ::mkfifo(path_.c_str(), 0600) == 0;
        watchdog_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            if (!wake_.wait_for(lock, std::chrono::seconds(20), [this] { return released_; }))
                timedOut_ = true;
            lock.unlock();
            release();
        });
    }
    ~StuckFile()
    {
        release();
        watchdog_.join();
        if (writer_ >= 0)
            ::close(writer_);
    }

    bool made() const { return made_; }
    bool timedOut() const { return timedOut_; }

    // A writer lets the waiting reader through; the name goes, so that nobody waits again.
    void release()
    {
        std::lock_guard lock(mutex_);
        if (released_ && writer_ >= 0)
            return;
        released_ = true;
        if (made_ && writer_ < 0) {
            writer_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
            ::unlink(path_.c_str());
        }
        wake_.notify_all();
    }

private:
    fs::path path_;
    bool made_ = false;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool released_ = false;
    std::atomic<bool> timedOut_{false};
    int writer_ = -1;
    std::thread watchdog_;
};

// A re-plug during a verification leaves the old batch on its file; the next road's
// verification waits for it on the poll, and the window keeps running meanwhile.
TEST_F(WorkflowTest, AVerificationStartWhileAnAbandonedBatchIsOnItsFileWaitsForItOnThePoll)
{
    plugLogger(LoggerFamily::MK4, 151);
    emulator::LoggerEmulator& next = makeLogger(LoggerFamily::MK4, 152);
    const std::vector<std::uint8_t> recorded = testing_support::recordedData(next);
    std::unique_ptr<StuckFile> stuck;
    bool replugged = false;
    makeApp();
    QObject::connect(&app->uiState(), &UIState_KIVtransfer::switchPanelRequested, [&](const QString& file) {
        if (!stuck && QFileInfo(file).baseName() == "VerifyPanel") {
            const auto files = filesIn(transfer.path(), ".datx");
            ASSERT_EQ(files.size(), 1u);
            stuck = std::make_unique<StuckFile>(files.front());
        }
    });
    signIn();
    // The first road's batch is on its file.
    ASSERT_TRUE(waitUntil([&] { return stuck && app->verifyTimer().isActive(); }, kRoadTimeoutMs));
    ASSERT_TRUE(stuck->made());

    // Another logger in its place.
    bus.unplug(*bus.portAt(0));
    bus.plug(portOf(next, 0x31));
    shown.clear();
    replugged = true;
    app->triggerConnection();
    // The new road's verification has been asked for and the window still runs.
    ASSERT_TRUE(waitUntil([&] { return sawPanel("VerifyPanel") && app->verifyTimer().isActive(); }, kRoadTimeoutMs))
        << app->uiState().requestedPanel();
    EXPECT_FALSE(stuck->timedOut());
    EXPECT_EQ(app->uiState().requestedPanel(), Panel::PANEL_VERIFY);

    // The old file ends; the new road's file is verified and the road goes on.
    stuck->release();
    ASSERT_TRUE(waitUntil([&] { return settled(); }, kRoadTimeoutMs));
    settle();
    ASSERT_TRUE(waitUntil([&] { return !uploadedValidationCodes().empty(); }));
    EXPECT_TRUE(replugged);
    EXPECT_EQ(app->uiState().requestedPanel(), Panel::PANEL_PROCESS_COMPLETE) << app->uiState().errorText().toStdString();
    EXPECT_EQ(shown, (std::vector<std::string>{"AttemptingToConnectPanel", "DownloadPanel", "VerifyPanel",
                                               "UploadPanel", "SettingUpRecordingPanel", "ProcessCompletePanel"}));
    EXPECT_TRUE(cloudHolds(recorded));
    const std::vector<int> codes = uploadedValidationCodes();
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes.front(), 0);
}


// What the road uploads, and then deletes from the disk, must be what the download wrote. A file
// changed on the way (cut short, its header block wiped) is not taken for the recording: it
// stays on disk, the logger keeps its recording and the next plug-in downloads it again. Each
// case is a test of its own, so that CTest runs them side by side: each waits on two roads.
class ChangedFileRoad : public WorkflowTest {
public:
    enum class Moment {
        DownloadEnds,  // as the download's end is taken, before anything has read the file back
        VerifyPanel,   // as the verification panel is asked for
        UploadPanel,   // as the upload panel is asked for
        BytesSent,     // once the upload has sent its last byte
    };
    using Change = FileChange;
    struct Case {
        const char* name;
        Moment moment;
        Change change;
        std::uint16_t serialLow;
    };
};
using ChangedFile = ChangedFileRoad;
class AFileChangedAfterItsDownload : public ChangedFile, public ::testing::WithParamInterface<ChangedFile::Case> {};

const ChangedFile::Case kChangedFileCases[] = {
    {"ShortenedAsTheDownloadEnds", ChangedFile::Moment::DownloadEnds, ChangedFile::Change::Shortened, 170},
    {"HeaderZeroedAsTheDownloadEnds", ChangedFile::Moment::DownloadEnds, ChangedFile::Change::HeaderZeroed, 171},
    {"OtherBytesOfTheSameSizeAsTheDownloadEnds", ChangedFile::Moment::DownloadEnds,
     ChangedFile::Change::OtherBytesSameSize, 172},
    {"ShortenedOnTheVerificationPanel", ChangedFile::Moment::VerifyPanel, ChangedFile::Change::Shortened, 173},
    {"HeaderZeroedOnTheVerificationPanel", ChangedFile::Moment::VerifyPanel, ChangedFile::Change::HeaderZeroed, 174},
    {"ShortenedOnTheUploadPanel", ChangedFile::Moment::UploadPanel, ChangedFile::Change::Shortened, 175},
    {"HeaderZeroedOnTheUploadPanel", ChangedFile::Moment::UploadPanel, ChangedFile::Change::HeaderZeroed, 176},
    // The cloud got the whole file, but the one on disk is no longer it.
    {"ShortenedOnceItsBytesHaveGone", ChangedFile::Moment::BytesSent, ChangedFile::Change::Shortened, 177},
};

TEST_P(AFileChangedAfterItsDownload, IsNeitherDeletedNorIsItsLoggerProgrammed)
{
    const Case& c = GetParam();
    emulator::LoggerEmulator& logger = nextCaseLogger(c.serialLow);
    const std::vector<std::uint8_t> recorded = testing_support::recordedData(logger);
    const auto before = logger.state().startBlock;
    const int uploadsBefore = cloud.requestsTo(kUploadPath).size();
    bool changed = false;
    const auto change = [&] {
        changed = true;
        changeDownloadedFile(c.change);
    };
    makeApp();
    if (c.moment == Moment::VerifyPanel)
        onFirstRequestOf("VerifyPanel", change);
    if (c.moment == Moment::UploadPanel)
        onFirstRequestOf("UploadPanel", change);
    bool downloading = false;
    QObject::connect(&app->uiState(), &UIState_KIVtransfer::downloadingChanged, [&] {
        if (app->uiState().downloading())
            downloading = true;
        else if (downloading && !changed && c.moment == Moment::DownloadEnds)
            change();
    });
    QObject::connect(&app->uiState(), &UIState_KIVtransfer::uploadProgressChanged, [&] {
        if (!changed && c.moment == Moment::BytesSent && app->uiState().uploadProgress() >= 100.0f)
            change();
    });
    signIn();
    ASSERT_TRUE(waitUntil([&] { return changed && settled(); }, kRoadTimeoutMs));
    settle();
    app->usbManager().waitAllThreadsComplete();

    EXPECT_EQ(app->uiState().requestedPanel(), Panel::PANEL_DEVICE_ERROR);
    EXPECT_EQ(app->uiState().errorText(), AppLogic_KIVtransfer::kDataTransferFailedText);
    EXPECT_FALSE(sawPanel("SettingUpRecordingPanel"));
    // Kept as it is, still marked verified and not uploaded; the logger untouched.
    EXPECT_EQ(filesIn(transfer.path(), ".datx").size(), 1u);
    EXPECT_EQ(remoteDownloadState(), 1);
    EXPECT_EQ(logger.state().startBlock, before);
    EXPECT_EQ(cloud.requestsTo(kUploadPath).size(), uploadsBefore + (c.moment == Moment::BytesSent ? 1 : 0));

    // The next plug-in downloads the recording again and the cloud gets it whole.
    ASSERT_NO_FATAL_FAILURE(plugInAgain());
    EXPECT_TRUE(sawPanel("DownloadPanel"));
    EXPECT_TRUE(cloudHolds(recorded));
    EXPECT_EQ(programmedSeconds(logger), 86400);
    EXPECT_EQ(remoteDownloadState(), -1);
    app->usbManager().waitAllThreadsComplete();
}

INSTANTIATE_TEST_SUITE_P(WorkflowTest, AFileChangedAfterItsDownload, ::testing::ValuesIn(kChangedFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A file that the verification cannot read straight after its download is no proof that the
// logger's recording is safe: it goes to the cloud as the logger sent it, but the logger keeps
// its recording, the user is told, and the next plug-in downloads it again.
TEST_F(WorkflowTest, AFileTheVerificationCannotReadIsUploadedButItsLoggerKeepsItsRecording)
{
    enum class Unreadable { Gone, HeaderZeroed };
    struct Case {
        const char* name;
        Unreadable how;  // while the verification reads it; as it was written again before the upload
    };
    const Case cases[] = {
        {"out of the verification's reach", Unreadable::Gone},
        {"header zeroed while it is verified", Unreadable::HeaderZeroed},
    };
    std::uint16_t serialLow = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        emulator::LoggerEmulator& logger = nextCaseLogger(serialLow++);
        const std::vector<std::uint8_t> recorded = testing_support::recordedData(logger);
        const auto before = logger.state().startBlock;
        fs::path file;
        std::vector<std::uint8_t> written;
        makeApp();
        onFirstRequestOf("VerifyPanel", [&] {
            const auto files = filesIn(transfer.path(), ".datx");
            ASSERT_EQ(files.size(), 1u);
            file = files.front();
            written = testing_support::fileBytes(file);
            if (c.how == Unreadable::Gone)
                fs::rename(file, fs::path(file).concat(".aside"));
            else
                changeDownloadedFile(FileChange::HeaderZeroed);
        });
        onFirstRequestOf("UploadPanel", [&] {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(written.data()), static_cast<std::streamsize>(written.size()));
            fs::remove(fs::path(file).concat(".aside"));
        });
        log::ScopedObserver log;
        signIn();
        ASSERT_TRUE(waitUntil([&] { return settled(); }, kRoadTimeoutMs));
        settle();
        app->usbManager().waitAllThreadsComplete();

        EXPECT_TRUE(log.contains(log::Level::WARNING, "lva report parse failed"));
        EXPECT_EQ(app->uiState().requestedPanel(), Panel::PANEL_DEVICE_ERROR);
        EXPECT_EQ(app->uiState().errorText(), AppLogic_KIVtransfer::kDataTransferFailedText);
        EXPECT_FALSE(sawPanel("SettingUpRecordingPanel"));
        // In the cloud as the logger sent it, kept on disk, not marked uploaded; the logger untouched.
        EXPECT_TRUE(cloudHolds(recorded));
        EXPECT_EQ(filesIn(transfer.path(), ".datx").size(), 1u);
        EXPECT_EQ(remoteDownloadState(), 1);
        EXPECT_EQ(logger.state().startBlock, before);

        // The next plug-in downloads the recording again, verifies it and sets the logger up.
        ASSERT_NO_FATAL_FAILURE(plugInAgain());
        EXPECT_TRUE(sawPanel("DownloadPanel"));
        EXPECT_TRUE(cloudHolds(recorded));
        EXPECT_EQ(programmedSeconds(logger), 86400);
        EXPECT_EQ(remoteDownloadState(), -1);
        EXPECT_TRUE(filesIn(transfer.path(), ".datx").empty());
        app->usbManager().waitAllThreadsComplete();
    }
}

// The log rows are the cloud's only once the cloud has taken them: a portal's page or a redirect
// in its place leaves every row in the tables, and the next plug-in delivers them.
TEST_F(WorkflowTest, LogRowsAnsweredByAPortalStayForTheNextPlugIn)
{
    struct Case {
        const char* name;
        QJsonObject answer;
    };
    const Case cases[] = {
        {"an HTML page", portalAnswer(kHtmlPage, "text/html; charset=utf-8")},
        {"a redirect", redirectAnswer()},
        {"an XHTML page called text", portalAnswer(kXhtmlPage, "text/plain")},
    };
    struct Table {
        const char* name;
        const char* path;
    };
    // The tables that every road fills before the user's answer.
    const Table filled[] = {
        {"battery_values", "/api/battery_log"},
        {"downloads", "/api/logs/rec_download_log"},
        {"validations", "/api/logs/rec_validation_log"},
    };
    const char* logPaths[] = {"/api/battery_log",        "/api/logs/battery_charge_log", "/api/logs/bootload_log",
                              "/api/logs/connections_log", "/api/logs/rec_setup_log",      "/api/logs/rec_download_log",
                              "/api/logs/rec_validation_log"};
    std::uint16_t serialLow = 210;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        emulator::LoggerEmulator& logger = nextCaseLogger(serialLow++);
        const std::vector<std::uint8_t> recorded = testing_support::recordedData(logger);
        setRemoteParams(false, 3600);
        std::vector<int> heldBefore;
        for (const Table& t : filled)
            heldBefore.push_back(cloud.logRowsAt(t.path).size());
        for (const char* path : logPaths)
            cloud.script(path, c.answer);

        runRoad();
        ASSERT_EQ(app->uiState().requestedPanel(), Panel::PANEL_SETUP_OPTIONS)
            << app->uiState().errorText().toStdString();
        app->noRecordingSetup();
        settle();

        // Sent, answered by the portal, and every row still here; none in the cloud.
        EXPECT_GT(cloud.requestsTo("/api/logs/rec_download_log").size(), 0);
        std::vector<int> kept;
        for (std::size_t i = 0; i < std::size(filled); ++i) {
            kept.push_back(tableRows(filled[i].name));
            EXPECT_GT(kept.back(), 0) << filled[i].name;
            EXPECT_EQ(cloud.logRowsAt(filled[i].path).size(), heldBefore[i]) << filled[i].name;
        }
        // The road itself went on: the recording is in the cloud and the user chose no setup.
        EXPECT_TRUE(cloudHolds(recorded));
        EXPECT_EQ(remoteDownloadState(), 2);

        // The portal has gone: the next plug-in delivers the kept rows, and the logger is set up.
        for (const char* path : logPaths)
            cloud.unscript(path);
        shown.clear();
        app->triggerConnection();
        ASSERT_TRUE(waitUntil([&] { return app->uiState().requestedPanel() == Panel::PANEL_SETUP_OPTIONS; },
                              kRoadTimeoutMs))
            << app->uiState().requestedPanel() << " " << app->uiState().errorText().toStdString();
        for (std::size_t i = 0; i < std::size(filled); ++i) {
            ASSERT_TRUE(waitUntil([&] { return tableRows(filled[i].name) == 0; })) << filled[i].name;
            EXPECT_GE(cloud.logRowsAt(filled[i].path).size(), heldBefore[i] + kept[i]) << filled[i].name;
        }
        app->confirmRecordingSetup();
        ASSERT_TRUE(waitUntil([&] { return app->uiState().requestedPanel() == Panel::PANEL_PROCESS_COMPLETE; },
                              kRoadTimeoutMs));
        settle();
        EXPECT_EQ(programmedSeconds(logger), 3600);
        EXPECT_EQ(remoteDownloadState(), -1);
        app->usbManager().waitAllThreadsComplete();
    }
}

// "Start new recording?" is answered for the road that asked. While the old panel still shows,
// a second logger has begun a new road; a click then, with the new road waiting on a slow
// permission answer, programs nothing, and the new road ends its own way.
TEST_F(WorkflowTest, AStartNewRecordingClickOfAReplacedRoadProgramsNothing)
{
    setRemoteParams(false, 3600);
    plugLogger(LoggerFamily::MK4, 180);
    emulator::LoggerEmulator& first = *loggers.back();
    const std::vector<std::uint8_t> recorded = testing_support::recordedData(first);
    runRoad();
    ASSERT_EQ(app->uiState().requestedPanel(), Panel::PANEL_SETUP_OPTIONS) << app->uiState().errorText().toStdString();
    const std::string serial = loggerSerial();
    const std::string start = loggerRecordingStart();
    const auto firstBefore = first.state().startBlock;
    ASSERT_TRUE(waitUntil([&] { return tableRows("setups") == 0; }));
    const int setupUploads = cloud.requestsTo("/api/logs/rec_setup_log").size();

    plugLogger(LoggerFamily::MK4, 181);
    emulator::LoggerEmulator& second = *loggers.back();
    const auto secondBefore = second.state().startBlock;
    cloud.script(kPermissionPath, {{"status", 200}, {"body", "{\"allowed\": 1}"}, {"delay", 2}, {"times", 1}});
    log::ScopedObserver log;
    shown.clear();
    app->triggerConnection();
    app->confirmRecordingSetup();
    app->noRecordingSetup();
    ASSERT_TRUE(waitUntil(
        [&] { return sawPanel("AttemptingToConnectPanel") && !app->uiState().updatingConnections() && settled(); },
        kRoadTimeoutMs));
    app->usbManager().waitAllThreadsComplete();
    settle();

    // The new road's own end: two loggers are one too many.
    EXPECT_EQ(app->uiState().requestedPanel(), Panel::PANEL_DEVICE_ERROR);
    EXPECT_EQ(app->uiState().errorText(), AppLogic_KIVtransfer::kConnectionFailedText);
    EXPECT_FALSE(sawPanel("SettingUpRecordingPanel"));
    EXPECT_FALSE(sawPanel("ProcessCompletePanel"));
    EXPECT_FALSE(sawPanel("NoSetupPanel"));
    EXPECT_EQ(linesContaining(log, "Starting program all thread"), 0u);
    EXPECT_EQ(first.state().startBlock, firstBefore);
    EXPECT_EQ(second.state().startBlock, secondBefore);
    EXPECT_EQ(stateOf(serial, start), 2);
    EXPECT_EQ(tableRows("RemoteDownloadState", "serial = 'TEST_SERIAL'"), 0);
    EXPECT_EQ(tableRows("setups"), 0);
    EXPECT_EQ(cloud.requestsTo("/api/logs/rec_setup_log").size(), setupUploads);

    // The first logger alone again: its recording is in the cloud, and its own click sets it up.
    bus.unplug(*bus.portAt(1));
    app->onDeviceRemoved();
    shown.clear();
    app->triggerConnection();
    ASSERT_TRUE(waitUntil([&] { return app->uiState().requestedPanel() == Panel::PANEL_SETUP_OPTIONS; },
                          kRoadTimeoutMs))
        << app->uiState().requestedPanel() << " " << app->uiState().errorText().toStdString();
    EXPECT_FALSE(sawPanel("DownloadPanel"));
    app->confirmRecordingSetup();
    ASSERT_TRUE(waitUntil([&] { return app->uiState().requestedPanel() == Panel::PANEL_PROCESS_COMPLETE; },
                          kRoadTimeoutMs));
    settle();
    EXPECT_TRUE(app->connectionListModel().progFailedList().isEmpty());
    EXPECT_EQ(programmedSeconds(first), 3600);
    EXPECT_TRUE(cloudHolds(recorded));
    EXPECT_EQ(stateOf(serial, start), -1);
}

// A programming that did not take leaves the recording marked uploaded: the process-complete
// panel says the setup failed, and the next plug-in goes straight to the programming.
TEST_F(WorkflowTest, AFailedProgrammingLeavesTheRecordingUploadedForTheNextPlugIn)
{
    enum class Fault { Silence, CutReply, Unplug };
    struct Case {
        const char* name;
        Fault fault;
    };
    const Case cases[] = {
        {"logger silent", Fault::Silence},
        {"file code echo cut", Fault::CutReply},
        {"logger unplugged", Fault::Unplug},
    };
    std::uint16_t serialLow = 185;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        emulator::LoggerEmulator& logger = nextCaseLogger(serialLow++);
        const std::vector<std::uint8_t> recorded = testing_support::recordedData(logger);
        const auto before = logger.state().startBlock;
        bool faulted = false;
        makeApp();
        onFirstRequestOf("SettingUpRecordingPanel", [&] {
            faulted = true;
            switch (c.fault) {
            case Fault::Silence:
                logger.faults().silent = true;
                break;
            case Fault::CutReply:
                logger.faults().cutReplyOnce = emulator::LoggerFaults::CutReply{'w', 3};
                break;
            case Fault::Unplug:
                bus.unplug(*bus.portAt(0));
                break;
            }
        });
        signIn();
        ASSERT_TRUE(waitUntil([&] { return faulted && settled(); }, kRoadTimeoutMs));
        settle();
        app->usbManager().waitAllThreadsComplete();

        EXPECT_EQ(app->uiState().requestedPanel(), Panel::PANEL_PROCESS_COMPLETE);
        EXPECT_FALSE(app->connectionListModel().progFailedList().isEmpty()) << "the panel would say it is set up";
        EXPECT_EQ(logger.state().startBlock, before);
        EXPECT_EQ(remoteDownloadState(), 2);
        EXPECT_TRUE(cloudHolds(recorded));
        EXPECT_TRUE(filesIn(transfer.path(), ".datx").empty());

        logger.faults() = {};
        if (c.fault == Fault::Unplug)
            bus.plug(portOf(logger, 0x60));
        ASSERT_NO_FATAL_FAILURE(plugInAgain());
        EXPECT_EQ(shown, (std::vector<std::string>{"AttemptingToConnectPanel", "SettingUpRecordingPanel",
                                                   "ProcessCompletePanel"}));
        EXPECT_TRUE(app->connectionListModel().progFailedList().isEmpty());
        EXPECT_EQ(programmedSeconds(logger), 86400);
        EXPECT_EQ(remoteDownloadState(), -1);
        app->usbManager().waitAllThreadsComplete();
    }
}

// A logger plugged in while the first sign-in is still under way waits for it; when the cloud
// refuses that sign-in, the plug-in is heard as after any failed sign-in: the user sees it and
// the sign-in is tried again, whose success then takes the logger along the road.
TEST_F(WorkflowTest, APlugInDuringTheFirstSignInIsHeardWhenThatSignInFails)
{
    plugLogger(LoggerFamily::MK4, 190);
    emulator::LoggerEmulator& logger = *loggers.back();
    const std::vector<std::uint8_t> recorded = testing_support::recordedData(logger);
    makeApp();
    cloud.script("/oauth/token", {{"status", 400}, {"body", "{\"error\": \"invalid_grant\"}"}, {"times", 1}});
    app->checkAuth();
    ASSERT_TRUE(waitUntil([&] { return !app->authUrl().isEmpty(); }));
    app->triggerConnection();
    EXPECT_EQ(app->uiState().requestedPanel(), Panel::PANEL_READY);
    test::browse(app->authUrl());
    ASSERT_TRUE(waitUntil([&] { return app->failedLogin(); }));

    ASSERT_TRUE(waitUntil([&] { return app->uiState().requestedPanel() == Panel::PANEL_CLOUD_ERROR; }))
        << "the plug-in was dropped";
    EXPECT_EQ(app->uiState().errorText(), AppLogic_KIVtransfer::kCheckInternetText);
    ASSERT_TRUE(waitUntil([&] { return !app->authUrl().isEmpty(); })) << "no second sign-in";
    EXPECT_EQ(test::browse(app->authUrl()).status, 200);
    ASSERT_TRUE(waitUntil([&] { return app->uiState().requestedPanel() == Panel::PANEL_PROCESS_COMPLETE; },
                          kRoadTimeoutMs))
        << app->uiState().requestedPanel() << " " << app->uiState().errorText().toStdString();
    settle();
    EXPECT_TRUE(cloudHolds(recorded));
    EXPECT_EQ(programmedSeconds(logger), 86400);
    EXPECT_EQ(remoteDownloadState(), -1);
    EXPECT_TRUE(filesIn(transfer.path(), ".datx").empty());
}

}  // namespace
}  // namespace kiv
