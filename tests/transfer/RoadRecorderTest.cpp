// Following the window's road from inside the program: the panels a road shows, as the UI state
// switches them and the panel stack says they have come into view, against what the recorder
// photographs, tells and does.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include "tests/support/QtTimers.h"
#include "tests/support/TempFolder.h"
#include "transfer/RoadRecorder.h"
#include "transfer/UIState_KIVtransfer.h"

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

using kiv::RoadRecorder;
using Panel = kiv::UIState_KIVtransfer::Panel;

namespace {

class RoadRecording : public ::testing::Test {
protected:
    RoadRecording()
    {
        // As the main QML does, before anyone else hears of the switch: its first panel comes
        // without a fade, in view as soon as it is told to show.
        QObject::connect(&ui, &kiv::UIState_KIVtransfer::switchPanelRequested, [this] {
            if (withoutFade)
                ui.panelShown();
        });
    }

    void make(bool watched = false, bool quitWhenOver = false)
    {
        RoadRecorder::Hands hands{[this] {
                                      if (noPicture)
                                          return QImage();
                                      QImage image(16, 9, QImage::Format_ARGB32);
                                      image.fill(Qt::darkCyan);
                                      return image;
                                  },
                                  [this] {
                                      // As the controller takes the answer.
                                      ++answers;
                                      emit ui.setupAnswered(true);
                                      ui.requestPanel(Panel::PANEL_SETTING_UP_RECORDING);
                                  },
                                  [this] { ++quits; },
                                  [this] { return wordsOf(ui.switchedPanel()); }};
        recorder = std::make_unique<RoadRecorder>(
            ui, hands, RoadRecorder::Options{QString::fromStdString(folder.str()), watched, quitWhenOver});
        ended = std::make_unique<QSignalSpy>(recorder.get(), &RoadRecorder::roadEnded);
    }

    // What the window's panel says, as its QML would show it: the error panels the error text.
    QString wordsOf(int panel) const
    {
        if (panel == Panel::PANEL_DEVICE_ERROR || panel == Panel::PANEL_CLOUD_ERROR)
            return ui.errorText().split('\n').join(" / ");
        if (panel == Panel::PANEL_SOFTWARE_UPDATE && !installerLeftWords.isEmpty())
            return installerLeftWords;
        const auto found = kPanelWords.find(panel);
        return found == kPanelWords.end() ? QString() : found->second;
    }
    inline static const std::map<int, QString> kPanelWords{
        {Panel::PANEL_READY, "Connect motiKIV to transfer recording..."},
        {Panel::PANEL_PROCESS_COMPLETE, "Remove the device to complete recording setup / Please charge for 2 hours before use"},
        {Panel::PANEL_NO_SETUP, "Please remove device"},
        {Panel::PANEL_BATTERY_DISCONNECTED, "A battery charging issue has been found. / Replacement may be required"},
        {Panel::PANEL_SOFTWARE_UPDATE, "Downloading software update..."},
        {Panel::PANEL_NOT_AUTHORISED, "Sign In Required"},
        {Panel::PANEL_DOWNLOAD, "Downloading"},
    };

    // The panel switched to, as the UI state does 100 ms after the request.
    void switchTo(int panel)
    {
        ui.requestPanel(panel);
        kiv::test::fire(*kiv::test::onlyTimerOf(ui));
    }
    // Switched to, and come fully into view; then what the recorder put off until the events
    // before it were handled.
    void show(int panel)
    {
        switchTo(panel);
        ui.panelShown();
        QCoreApplication::processEvents();
    }
    // For the next case of a table: no events, no pictures.
    void clearFolder()
    {
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            std::filesystem::remove_all(entry.path());
    }
    void fireHold() { ASSERT_TRUE(kiv::test::fire(*recorder->findChild<QTimer*>("hold"))); }

    std::vector<QJsonObject> events() const
    {
        std::vector<QJsonObject> all;
        QFile file(QDir(QString::fromStdString(folder.str())).filePath(RoadRecorder::kEventsFile));
        if (!file.open(QIODevice::ReadOnly))
            return all;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.isEmpty())
                all.push_back(QJsonDocument::fromJson(line).object());
        }
        return all;
    }
    // The events of one kind, each as its field `field`.
    QStringList told(const char* event, const char* field) const
    {
        QStringList said;
        for (const QJsonObject& e : events()) {
            if (e.value("event").toString() == event)
                said << e.value(field).toVariant().toString();
        }
        return said;
    }
    QJsonObject last(const char* event) const
    {
        QJsonObject found;
        for (const QJsonObject& e : events()) {
            if (e.value("event").toString() == event)
                found = e;
        }
        return found;
    }
    QStringList picturesIn(const QString& road) const
    {
        return QDir(QDir(QString::fromStdString(folder.str())).filePath(road)).entryList({"*.png"}, QDir::Files,
                                                                                        QDir::Name);
    }

    kiv::test::TempFolder folder;
    kiv::UIState_KIVtransfer ui;
    std::unique_ptr<RoadRecorder> recorder;
    std::unique_ptr<QSignalSpy> ended;
    bool noPicture = false;
    bool withoutFade = false;
    // What the update panel says once its download has left an installer that cannot start.
    QString installerLeftWords;
    int answers = 0;
    int quits = 0;
};

// The road of the default scenario, from the first panel the window shows, with a panel that
// gave way before it came into view.
TEST_F(RoadRecording, PhotographsEachPanelOfARoadAsItComesIntoViewAndEndsOnItsLastPanel)
{
    make();
    withoutFade = true;
    switchTo(Panel::PANEL_READY);
    withoutFade = false;
    recorder->loggerPlugged(1, "MK4", 101);
    show(Panel::PANEL_ATTEMPTING_TO_CONNECT);
    ui.setBatteryTesting(true);
    QCoreApplication::processEvents();
    ui.setBatteryTesting(false);
    show(Panel::PANEL_DOWNLOAD);
    switchTo(Panel::PANEL_VERIFY);
    show(Panel::PANEL_UPLOAD);
    show(Panel::PANEL_SETUP_OPTIONS);
    EXPECT_EQ(answers, 1);
    show(Panel::PANEL_SETTING_UP_RECORDING);
    EXPECT_TRUE(ended->isEmpty());
    show(Panel::PANEL_PROCESS_COMPLETE);

    EXPECT_EQ(picturesIn("101"), (QStringList{"01_Ready.png", "02_AttemptingToConnect.png",
                                              "03_AttemptingToConnect_batteryTest.png", "04_Download.png",
                                              "05_Upload.png", "06_SetupOptions.png", "07_SettingUpRecording.png",
                                              "08_ProcessComplete.png"}));
    EXPECT_EQ(told("picture", "file").first(), "101/01_Ready.png");
    EXPECT_EQ(told("passed_by", "panel"), QStringList{"VerifyPanel"});
    EXPECT_EQ(told("answered", "question"), QStringList{"Start new recording?"});
    ASSERT_EQ(ended->size(), 1);
    EXPECT_EQ(ended->at(0).at(0).value<QList<int>>(), QList<int>{1});
    const QJsonObject end = last("road_ended");
    EXPECT_EQ(end.value("last_panel").toString(), "ProcessCompletePanel");
    EXPECT_EQ(end.value("words").toString(), kPanelWords.at(Panel::PANEL_PROCESS_COMPLETE));
    EXPECT_EQ(end.value("serials").toArray(), QJsonArray{101});
    EXPECT_FALSE(end.value("pulled_out").toBool());
    // Outside a road the window is followed, never photographed.
    show(Panel::PANEL_READY);
    EXPECT_EQ(picturesIn("101").size(), 8);
    EXPECT_EQ(last("panel").value("road").toInt(), 0);
    EXPECT_EQ(quits, 0);
}

// A road whose logger is pulled out ends where the window takes it then, hidden or not: once that
// panel has come into view, photographed and with its words. The window may hear of the logger
// going (and ask for the Ready panel) before the recorder does, or after.
TEST_F(RoadRecording, ARoadWhoseLoggerIsPulledOutEndsOnWhatTheWindowMakesOfIt)
{
    constexpr int kNone = -1;
    struct Case {
        const char* name;
        std::vector<int> before;  // shown before the logger is pulled out
        int askedFirst;  // asked for by the window before the recorder hears of it
        std::vector<int> after;  // shown after
        const char* lastPanel;
        QString words;
        QStringList pictures;
    };
    const Case cases[] = {
        {"during the download", {Panel::PANEL_READY, Panel::PANEL_DOWNLOAD}, kNone, {Panel::PANEL_DEVICE_ERROR},
         "DeviceErrorPanel", "data transfer failed / please try again",
         {"01_Ready.png", "02_Download.png", "03_DeviceError.png"}},
        {"on the question, given up for the Ready panel", {Panel::PANEL_READY, Panel::PANEL_SETUP_OPTIONS}, kNone,
         {Panel::PANEL_READY}, "ReadyPanel", kPanelWords.at(Panel::PANEL_READY),
         {"01_Ready.png", "02_SetupOptions.png", "03_Ready.png"}},
        {"while connecting, the Ready panel asked for first",
         {Panel::PANEL_READY, Panel::PANEL_ATTEMPTING_TO_CONNECT}, Panel::PANEL_READY, {Panel::PANEL_READY},
         "ReadyPanel", kPanelWords.at(Panel::PANEL_READY),
         {"01_Ready.png", "02_AttemptingToConnect.png", "03_Ready.png"}},
        {"while connecting, the Ready panel asked for after", {Panel::PANEL_READY, Panel::PANEL_ATTEMPTING_TO_CONNECT},
         kNone, {Panel::PANEL_READY}, "ReadyPanel", kPanelWords.at(Panel::PANEL_READY),
         {"01_Ready.png", "02_AttemptingToConnect.png", "03_Ready.png"}},
        {"before the road left the Ready panel", {Panel::PANEL_READY}, kNone, {}, "ReadyPanel",
         kPanelWords.at(Panel::PANEL_READY), {"01_Ready.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A person watches, so that the question stays unanswered while the logger goes.
        make(true);
        show(c.before.front());
        recorder->loggerPlugged(1, "MK4", 101);
        for (std::size_t i = 1; i < c.before.size(); ++i)
            show(c.before[i]);
        ui.setErrorText("data transfer failed\nplease try again");
        if (c.askedFirst != kNone)
            ui.requestPanel(c.askedFirst);
        recorder->loggerUnplugged(101);
        if (!c.after.empty()) {
            EXPECT_TRUE(ended->isEmpty()) << "ended before the window took the road anywhere";
        }
        for (int panel : c.after)
            show(panel);
        if (!c.after.empty() && c.after.back() != Panel::PANEL_READY)
            fireHold();
        ASSERT_EQ(ended->size(), 1);
        const QJsonObject end = last("road_ended");
        EXPECT_EQ(end.value("last_panel").toString(), c.lastPanel);
        EXPECT_EQ(end.value("words").toString(), c.words);
        EXPECT_TRUE(end.value("pulled_out").toBool());
        EXPECT_EQ(picturesIn("101"), c.pictures);
        EXPECT_EQ(answers, 0);
        recorder.reset();
        ui.setErrorText({});
        clearFolder();
    }
}

// Every panel that ends a road is told with the words the window shows on it.
TEST_F(RoadRecording, ARoadEndsWithTheWordsOfItsEndPanel)
{
    ui.setErrorText("connection failed\nplease try again");
    for (int panel : {Panel::PANEL_PROCESS_COMPLETE, Panel::PANEL_DEVICE_ERROR, Panel::PANEL_CLOUD_ERROR,
                      Panel::PANEL_NO_SETUP, Panel::PANEL_BATTERY_DISCONNECTED, Panel::PANEL_SOFTWARE_UPDATE,
                      Panel::PANEL_NOT_AUTHORISED}) {
        SCOPED_TRACE(panel);
        make();
        show(Panel::PANEL_READY);
        recorder->loggerPlugged(1, "MK4", 101);
        show(Panel::PANEL_DOWNLOAD);
        show(panel);
        ASSERT_EQ(ended->size(), 1);
        const QJsonObject end = last("road_ended");
        EXPECT_EQ(end.value("words").toString(), wordsOf(panel)) << end.value("last_panel").toString().toStdString();
        EXPECT_FALSE(end.value("words").toString().isEmpty());
        recorder.reset();
        clearFolder();
    }
}

// The window may answer a plug-in with the very panel it shows, asked for again: a software
// update waiting, a sign-in that failed. The plug-in's road ends there, photographed, with the
// panel's words, and the run can end. Asked again for a panel on which roads set out, the
// window has not answered yet.
TEST_F(RoadRecording, APlugInTurnedAwayOnThePanelShownEndsItsRoadThere)
{
    const struct Case {
        int panel;
        const char* lastPanel;  // none: the road goes on
        QStringList pictures;
    } cases[] = {
        {Panel::PANEL_SOFTWARE_UPDATE, "SoftwareUpdatePanel", {"01_SoftwareUpdate.png"}},
        {Panel::PANEL_CLOUD_ERROR, "CloudErrorPanel", {"01_CloudError.png"}},
        {Panel::PANEL_READY, nullptr, {"01_Ready.png"}},
    };
    ui.setErrorText("please check internet connection\nand try again");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        make(false, true);
        show(c.panel);
        recorder->loggerPlugged(1, "MK4", 101);
        recorder->scenarioOver();
        ui.requestPanel(c.panel);
        // The road's end, then the quit that follows it.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(picturesIn("101"), c.pictures);
        if (!c.lastPanel) {
            EXPECT_TRUE(ended->isEmpty());
            EXPECT_EQ(quits, 0);
        } else {
            ASSERT_EQ(ended->size(), 1);
            const QJsonObject end = last("road_ended");
            EXPECT_EQ(end.value("last_panel").toString(), c.lastPanel);
            EXPECT_EQ(end.value("words").toString(), wordsOf(c.panel));
            EXPECT_FALSE(end.value("pulled_out").toBool());
            EXPECT_EQ(quits, 1);
        }
        recorder.reset();
        quits = 0;
        clearFolder();
    }
}

// The update panel downloads the update as it comes into view. A road that ends there ends once
// the download is over, with what the panel says then (where the installer lies when it cannot be
// started here), or on the panel the window shows after it; whether the panel came for the
// road's plug-in or was asked for again by it.
TEST_F(RoadRecording, ARoadOnTheUpdatePanelEndsOnceItsDownloadIsOver)
{
    const QString left = "Software update downloaded to / /home/ann/KIVtransfer_setup_9.9.9.9.exe / It could not "
                         "be started here: please install it by hand";
    const struct Case {
        const char* name;
        bool shownBefore;  // the panel shows before the plug-in, which is answered with it again
        int after;  // what the window shows once the download is over
        const char* lastPanel;
        QString words;
    } cases[] = {
        {"shown for the plug-in, the installer left", false, Panel::PANEL_SOFTWARE_UPDATE, "SoftwareUpdatePanel", left},
        {"asked for again, the installer left", true, Panel::PANEL_SOFTWARE_UPDATE, "SoftwareUpdatePanel", left},
        {"shown for the plug-in, the download failed", false, Panel::PANEL_CLOUD_ERROR, "CloudErrorPanel",
         "failed to get software update"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make();
        show(Panel::PANEL_READY);
        if (c.shownBefore)
            show(Panel::PANEL_SOFTWARE_UPDATE);
        recorder->loggerPlugged(1, "MK4", 101);
        if (c.shownBefore) {
            // As the panel did when it was built.
            recorder->updateDownloadChanged(true);
            ui.requestPanel(Panel::PANEL_SOFTWARE_UPDATE);
        } else {
            switchTo(Panel::PANEL_SOFTWARE_UPDATE);
            recorder->updateDownloadChanged(true);
            ui.panelShown();
        }
        QCoreApplication::processEvents();
        EXPECT_TRUE(ended->isEmpty()) << "ended while the panel said it downloaded";

        if (c.after == Panel::PANEL_SOFTWARE_UPDATE)
            installerLeftWords = left;
        recorder->updateDownloadChanged(false);
        if (c.after != Panel::PANEL_SOFTWARE_UPDATE) {
            ui.setErrorText("failed to get software update");
            show(c.after);
        }
        // Looked at once the window has heard of the download's end too, then ended.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        ASSERT_EQ(ended->size(), 1);
        const QJsonObject end = last("road_ended");
        EXPECT_EQ(end.value("last_panel").toString(), c.lastPanel);
        EXPECT_EQ(end.value("words").toString(), c.words);
        recorder.reset();
        installerLeftWords.clear();
        ui.setErrorText({});
        clearFolder();
    }
}

// A road that does not move ends only where no logger can take it further: on the Ready panel
// of a logger the program never saw, or wherever its pulled-out loggers left it.
TEST_F(RoadRecording, AStalledRoadEndsOnlyWhereNoLoggerCanTakeItFurther)
{
    make();
    show(Panel::PANEL_READY);
    recorder->loggerPlugged(1, "MK4", 101);
    QTimer& stall = *recorder->findChild<QTimer*>("stall");
    show(Panel::PANEL_DOWNLOAD);
    ASSERT_TRUE(kiv::test::fire(stall));
    EXPECT_TRUE(ended->isEmpty()) << "a long download ended its road";
    EXPECT_TRUE(stall.isActive());
    show(Panel::PANEL_READY);
    ASSERT_TRUE(kiv::test::fire(stall));
    ASSERT_EQ(ended->size(), 1);
    EXPECT_EQ(last("road_ended").value("last_panel").toString(), "ReadyPanel");
    EXPECT_FALSE(stall.isActive());

    recorder->loggerPlugged(2, "Micro", 102);
    show(Panel::PANEL_UPLOAD);
    recorder->loggerUnplugged(102);
    ASSERT_TRUE(kiv::test::fire(stall));
    ASSERT_EQ(ended->size(), 2);
    EXPECT_EQ(last("road_ended").value("last_panel").toString(), "UploadPanel");
    EXPECT_TRUE(last("road_ended").value("pulled_out").toBool());
}

// With a person at the window, the question and the end of a road wait until the panel has
// been seen; the person may answer first.
TEST_F(RoadRecording, APersonWatchingHasTheQuestionAndTheEndOnScreenForTheHold)
{
    make(true);
    show(Panel::PANEL_READY);
    recorder->loggerPlugged(1, "Micro", 7);
    show(Panel::PANEL_SETUP_OPTIONS);
    EXPECT_EQ(answers, 0);
    fireHold();
    EXPECT_EQ(answers, 1);

    show(Panel::PANEL_SETUP_OPTIONS);
    // The person answers no, as the controller takes it: the answer is told, and the panel is
    // asked for no more when the hold is over.
    emit ui.setupAnswered(false);
    ui.requestPanel(Panel::PANEL_NO_SETUP);
    fireHold();
    EXPECT_EQ(answers, 1);

    show(Panel::PANEL_NO_SETUP);
    EXPECT_TRUE(ended->isEmpty());
    fireHold();
    EXPECT_EQ(ended->size(), 1);
    EXPECT_EQ(told("answered", "road"), (QStringList{"1", "1"}));
    EXPECT_EQ(told("answered", "answer"), (QStringList{"yes", "no"}));
    EXPECT_EQ(last("road_ended").value("last_panel").toString(), "NoSetupPanel");
}

// The roads of a run: a logger plugged in during a road is on it unless the window keeps it
// waiting, a serial that comes again has a folder of its own, and the program quits once the
// scenario is over and no road is open.
TEST_F(RoadRecording, EachRoadHasItsFolderAndTheRunQuitsOnceTheScenarioIsOverAndNoRoadIsOpen)
{
    make(false, true);
    show(Panel::PANEL_READY);
    recorder->loggerPlugged(1, "MK4", 101);
    recorder->loggerPlugged(2, "Micro", 102);
    show(Panel::PANEL_DEVICE_ERROR);
    ASSERT_EQ(ended->size(), 1);
    EXPECT_EQ(ended->at(0).at(0).value<QList<int>>(), (QList<int>{1, 2}));
    EXPECT_EQ(last("road_ended").value("serials").toArray(), (QJsonArray{101, 102}));

    show(Panel::PANEL_READY);
    recorder->loggerPlugged(3, "MK4", 101);
    recorder->scenarioOver();
    QCoreApplication::processEvents();
    EXPECT_EQ(quits, 0) << "quit with a road open";
    show(Panel::PANEL_PROCESS_COMPLETE);
    QCoreApplication::processEvents();
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(picturesIn("101"), (QStringList{"01_Ready.png", "02_DeviceError.png"}));
    EXPECT_EQ(picturesIn("101-2"), (QStringList{"01_Ready.png", "02_ProcessComplete.png"}));
    EXPECT_EQ(told("quit", "asked"), QStringList{"false"});
}

// A logger plugged in while the first one's connection is being made: what the window does with
// its arrival, then with the logger that waited, decides whose road it is on. Each road is told
// with its loggers, and the scenario hears of every logger's road once.
TEST_F(RoadRecording, ALoggerPluggedInDuringARoadIsOnTheRoadTheWindowPutsItOn)
{
    struct Case {
        const char* name;
        std::function<void()> after;  // once the newcomer 102 has been plugged in
        QStringList roads;  // each road as it ended: "ROAD SERIALS LAST_PANEL"
        std::vector<QList<int>> ended;  // the loggers the scenario heard of, road by road
        QStringList newcomerPictures;  // in the folder named after 102
    };
    const auto waits = [this] { recorder->arrivalWaits(); };
    const Case cases[] = {
        {"kept waiting, then taken once the road has ended and its logger is out",
         [&] {
             waits();
             show(Panel::PANEL_PROCESS_COMPLETE);
             recorder->loggerUnplugged(101);
             recorder->waitingTaken();
             show(Panel::PANEL_ATTEMPTING_TO_CONNECT);
             show(Panel::PANEL_PROCESS_COMPLETE);
         },
         {"1 101 ProcessCompletePanel", "2 102 ProcessCompletePanel"},
         {{1}, {2}},
         {"01_AttemptingToConnect.png", "02_ProcessComplete.png"}},
        {"taken as its road stops, its logger gone, before the end panel came into view",
         [&] {
             waits();
             recorder->loggerUnplugged(101);
             switchTo(Panel::PANEL_DEVICE_ERROR);
             recorder->waitingTaken();
             show(Panel::PANEL_ATTEMPTING_TO_CONNECT);
             show(Panel::PANEL_PROCESS_COMPLETE);
         },
         {"1 101 DeviceErrorPanel", "2 102 ProcessCompletePanel"},
         {{1}, {2}},
         {"01_AttemptingToConnect.png", "02_ProcessComplete.png"}},
        {"kept waiting, but listed by the road's own connection",
         [&] {
             waits();
             recorder->waitingDropped();
             show(Panel::PANEL_DEVICE_ERROR);
         },
         {"1 101,102 DeviceErrorPanel"},
         {{1, 2}},
         {}},
        {"the window connects again with both, and keeps a third waiting",
         [&] {
             ui.setUpdatingConnections(true);
             recorder->loggerPlugged(3, "Micro", 103);
             waits();
             show(Panel::PANEL_DEVICE_ERROR);
             recorder->loggerUnplugged(101);
             recorder->loggerUnplugged(102);
             recorder->waitingTaken();
             show(Panel::PANEL_PROCESS_COMPLETE);
         },
         {"1 101,102 DeviceErrorPanel", "2 103 ProcessCompletePanel"},
         {{1, 2}, {3}},
         {}},
        {"pulled out while it waits",
         [&] {
             waits();
             recorder->loggerUnplugged(102);
             show(Panel::PANEL_PROCESS_COMPLETE);
         },
         {"1 101 ProcessCompletePanel"},
         {{2}, {1}},
         {}},
        {"dropped once the road has ended",
         [&] {
             waits();
             show(Panel::PANEL_PROCESS_COMPLETE);
             recorder->waitingDropped();
         },
         {"1 101 ProcessCompletePanel"},
         {{1}, {2}},
         {}},
        {"taken with the arrival of a later logger, on that logger's road",
         [&] {
             waits();
             show(Panel::PANEL_PROCESS_COMPLETE);
             recorder->loggerPlugged(3, "Micro", 103);
             recorder->waitingTaken();
             show(Panel::PANEL_DEVICE_ERROR);
         },
         {"1 101 ProcessCompletePanel", "2 103,102 DeviceErrorPanel"},
         {{1}, {3, 2}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(false, true);
        show(Panel::PANEL_READY);
        recorder->loggerPlugged(1, "MK4", 101);
        show(Panel::PANEL_ATTEMPTING_TO_CONNECT);
        // The connection is being made as the newcomer comes.
        ui.setUpdatingConnections(true);
        recorder->loggerPlugged(2, "MK4", 102);
        recorder->scenarioOver();
        c.after();
        QCoreApplication::processEvents();

        QStringList roads;
        for (const QJsonObject& e : events()) {
            if (e.value("event").toString() != "road_ended")
                continue;
            QStringList serials;
            for (const QJsonValue& serial : e.value("serials").toArray())
                serials << QString::number(serial.toInt());
            roads << QString("%1 %2 %3")
                         .arg(e.value("road").toInt())
                         .arg(serials.join(","), e.value("last_panel").toString());
        }
        EXPECT_EQ(roads, c.roads);
        std::vector<QList<int>> heard;
        for (const QList<QVariant>& signal : *ended)
            heard.push_back(signal.at(0).value<QList<int>>());
        EXPECT_EQ(heard, c.ended);
        EXPECT_EQ(picturesIn("102"), c.newcomerPictures);
        EXPECT_EQ(quits, 1) << "no quit, or one before the last road ended";
        recorder.reset();
        ui.setUpdatingConnections(false);
        quits = 0;
        clearFolder();
    }
}

// The program whose scenario is over quits only once the logger that waited has had its road,
// or will have none.
TEST_F(RoadRecording, TheQuitWaitsForALoggerThatWaitsAndForItsRoad)
{
    make(false, true);
    show(Panel::PANEL_READY);
    recorder->loggerPlugged(1, "MK4", 101);
    ui.setUpdatingConnections(true);
    recorder->loggerPlugged(2, "MK4", 102);
    recorder->arrivalWaits();
    ui.setUpdatingConnections(false);
    show(Panel::PANEL_PROCESS_COMPLETE);
    recorder->loggerUnplugged(101);
    recorder->scenarioOver();
    QCoreApplication::processEvents();
    EXPECT_EQ(quits, 0) << "quit while a logger waited to be taken";
    recorder->waitingTaken();
    show(Panel::PANEL_DOWNLOAD);
    EXPECT_EQ(quits, 0) << "quit during the road of the logger that waited";
    show(Panel::PANEL_PROCESS_COMPLETE);
    QCoreApplication::processEvents();
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(told("taken", "road"), QStringList{"2"});
    EXPECT_EQ(told("waits", "serial"), QStringList{"102"});
}

TEST_F(RoadRecording, QuitsWhenTheScenarioSaysSoAndOnlyThen)
{
    make();
    recorder->scenarioOver();
    QCoreApplication::processEvents();
    EXPECT_EQ(quits, 0) << "a program not running the main command quit by itself";
    recorder->quitAsked();
    recorder->quitAsked();
    QCoreApplication::processEvents();
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(told("quit", "asked"), QStringList{"true"});
}

// A picture the window cannot give is told as failed, and the road goes on.
TEST_F(RoadRecording, APictureThatCannotBeTakenIsToldAndTheRoadGoesOn)
{
    noPicture = true;
    make();
    // A name taken by something else is not the road's.
    folder.makeFile("101");
    show(Panel::PANEL_READY);
    recorder->loggerPlugged(1, "MK4", 101);
    show(Panel::PANEL_PROCESS_COMPLETE);
    EXPECT_EQ(told("picture", "file"), QStringList{});
    EXPECT_EQ(told("picture_failed", "file"), (QStringList{"101-2/01_Ready.png", "101-2/02_ProcessComplete.png"}));
    EXPECT_EQ(told("picture_failed", "reason").first(), "the window gave no picture");
    EXPECT_EQ(ended->size(), 1);
}

}  // namespace
