// The panels after the connection: download, set-up choice, outcome, errors and software update.

#include "tests/qml/QmlFixture.h"
#include "transfer/PanelWords.h"

namespace kiv::test {
namespace {

using ResultPanelsTest = MainQmlFixture;

constexpr int downloadPanel = 5, setupOptionsPanel = 9, noSetupPanel = 10, processCompletePanel = 11,
              deviceErrorPanel = 12, cloudErrorPanel = 13, softwareUpdatePanel = 14;

TEST_F(ResultPanelsTest, DownloadTextStaysEmptyUntilTheProgressMoves)
{
    // These values are in place before the panel is built and no change is signalled, so the 10 %
    // does not count as progress that moves and the text stays empty.
    auto& recording = standIns->connectionListModel.recording;
    recording.duration = 7 * 86400;
    recording.downloadProgress = 10;
    QQuickItem* panel = showPanel(downloadPanel);
    auto* bar = panel->findChild<QObject*>("transferBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->property("text").toString(), "");

    // The signal is what makes the bar take up the new value: 50 % of 7 days is 3.5 days.
    recording.downloadProgress = 50;
    emit recording.downloadProgressChanged();
    EXPECT_EQ(bar->property("text").toString(), "3.5 / 7 days");

    // With the download successful the bar shows the whole duration alone, although the progress
    // still stands at 50.
    recording.downloadState = StandInConnectionListModel::UI_DL_STATE_SUCCESSFUL;
    emit recording.downloadStateChanged();
    EXPECT_EQ(bar->property("text").toString(), "7 days");
}

TEST_F(ResultPanelsTest, OutcomeTextBySetupFailures)
{
    // unconfirmed comes last and has a default, so that rows without such devices can leave it
    // out.
    struct Case {
        QStringList failed, failedBattery;
        unsigned numDetected;
        const char* text;
        bool failure;
        // Set up as their echoes say, while nothing they told could confirm it.
        QStringList unconfirmed = {};
    };
    const char* removeAndCharge = "Remove the device to complete recording setup\nPlease charge for 2 hours before use";
    const char* removeOne = "Setup failed \nPlease remove the device and retry";
    // The wording goes by the number of devices: with 0 or 1 detected, a failure asks to remove
    // "the device", while with 2 or 3 it speaks of "the following devices". Unconfirmed devices
    // are named only in the wording for several: S1 alone with 1 detected goes unnamed, but S1 and
    // S3 with 3 detected are listed. A low battery failure counts like any other, as the row with
    // S1 in the second list shows.
    const Case cases[] = {
        {{}, {}, 0, removeAndCharge, false},
        {{}, {}, 3, removeAndCharge, false},
        {{"S1"}, {}, 0, removeOne, true},
        {{}, {"S1"}, 1, removeOne, true},
        {{"S1"}, {"S2"}, 2, "Setup failed for the following devices\nPlease remove all devices and retry\n", true},
        {{}, {}, 1,
         "Remove the device to complete recording setup\nThe setup could not be confirmed; to be sure, set it up "
         "again\nPlease charge for 2 hours before use",
         false, {"S1"}},
        {{}, {}, 3,
         "Remove the device to complete recording setup\nThe setup of S1, S3 could not be confirmed; to be sure, set "
         "it up again\nPlease charge for 2 hours before use",
         false, {"S1", "S3"}},
        // A failure elsewhere is what the panel tells.
        {{"S2"}, {}, 3, "Setup failed for the following devices\nPlease remove all devices and retry\n", true, {"S1"}},
    };
    auto& model = standIns->connectionListModel;
    // The lists and the count are set without a signal, so they have to be in place before
    // showPanel builds the panel.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        model.progFailedList = c.failed;
        model.progFailedBatteryList = c.failedBattery;
        model.progUnconfirmedList = c.unconfirmed;
        model.numDetected = c.numDetected;
        QQuickItem* panel = showPanel(processCompletePanel);
        EXPECT_EQ(panel->property("resultText").toString().toStdString(), c.text);
        auto* logger = panel->findChild<QQuickItem*>("flashingLogger");
        ASSERT_NE(logger, nullptr);
        EXPECT_EQ(logger->isVisible(), !c.failure);
        // Without this step the next row would get the same panel back, still holding the text of
        // this one.
        showPanel(0);
    }
}

// What the program tells of the panel a road ends on: the panel's visible texts, line by line.
TEST_F(ResultPanelsTest, APanelsWordsAreItsVisibleTextsLineByLine)
{
    struct Case {
        int panel;
        const char* words;
        // A recording downloaded before that nothing on this computer can read as it was made.
        bool recordingUnvouched = false;
    };
    // A line break within a text is told as " / " too: the two lines of the error text come out as
    // "data transfer failed / please try again". The two rows for setupOptionsPanel follow each
    // other, so the second meets the panel that is already showing.
    const Case cases[] = {
        // The battery level beside the outcome is shown too.
        {processCompletePanel,
         "4.1V / Remove the device to complete recording setup / Please charge for 2 hours before use"},
        {deviceErrorPanel, "data transfer failed / please try again"},
        {cloudErrorPanel, "data transfer failed / please try again"},
        {noSetupPanel, "Please remove device"},
        {setupOptionsPanel, "4.1V / Start new recording? / No"},
        {setupOptionsPanel,
         "4.1V / This recording was downloaded before, and this computer cannot tell how it was made, so it is not "
         "downloaded again here. To download it again, connect the device to the computer that downloaded it; or "
         "start a new recording to replace it. / Start new recording? / No",
         true},
    };
    // Both error panels take their words from this one text.
    standIns->uiState->setErrorText("data transfer failed\nplease try again");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        standIns->connectionListModel.recording.recordingUnvouched = c.recordingUnvouched;
        // The last row needs this signal: showPanel switches nothing there, and the extra text has
        // to appear in the panel built for the row before.
        emit standIns->connectionListModel.recording.recordingUnvouchedChanged();
        QQuickItem* panel = showPanel(c.panel);
        ASSERT_NE(panel, nullptr);
        // Told once the panel has come in whole.
        ASSERT_TRUE(clock->advanceUntil([&] { return panel->opacity() == 1.0; }, 2000));
        EXPECT_EQ(panelWords(*panel), c.words);
    }
}

TEST_F(ResultPanelsTest, LoggerFlashesWithThePictureOfTheStartCondition)
{
    struct Case {
        unsigned startCondition;
        const char* flash;
    };
    // Only start condition 1 has a picture of its own; 0 and 2 share the other one.
    for (const Case& c : {Case{1, "mkiv_flash.png"}, Case{0, "MkFaceFlatBlackWhiteOrangeFlash.png"},
                          Case{2, "MkFaceFlatBlackWhiteOrangeFlash.png"}}) {
        SCOPED_TRACE(c.flash);
        standIns->settingsState->setRecordingStartCondition(c.startCondition);
        QQuickItem* panel = showPanel(processCompletePanel);
        auto* logger = panel->findChild<QQuickItem*>("flashingLogger");
        // Compares the file name alone, so the folder of the pictures does not matter.
        const auto source = [&] { return logger->property("source").toUrl().fileName(); };
        EXPECT_EQ(source(), "wire_joined.png");
        // Ten ticks of 100 ms on the joined picture, then three on the flash, then back.
        ASSERT_TRUE(clock->advanceUntil([&] { return source() == c.flash; }, 2500));
        EXPECT_EQ(logger->property("status").toInt(), 1) << "the picture loads (Image.Ready)";
        // The flash lasts about 300 ms and the clock looks every 16 ms, so neither change of
        // picture can slip by between two looks.
        ASSERT_TRUE(clock->advanceUntil([&] { return source() == "wire_joined.png"; }, 1500));
        showPanel(0);
    }
}

TEST_F(ResultPanelsTest, SetupChoiceCallsTheControllerOnlyWhenEnabled)
{
    struct Case {
        const char* control;
        const char* call;
    };
    for (const Case& c : {Case{"startButton", "confirmRecordingSetup"}, Case{"noLink", "noRecordingSetup"}}) {
        SCOPED_TRACE(c.call);
        QQuickItem* panel = showPanel(setupOptionsPanel);
        ASSERT_TRUE(clock->advanceUntil([&] { return panel->opacity() == 1.0; }, 2000)) << "the fade-in";
        auto* control = panel->findChild<QQuickItem*>(c.control);
        ASSERT_NE(control, nullptr);
        // mouseClick takes a point in the window, so the middle of the control is mapped to the
        // scene once the panel has come in.
        const QPoint centre = control->mapToScene(QPointF(control->width() / 2, control->height() / 2)).toPoint();

        control->setEnabled(false);
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, centre);
        EXPECT_EQ(standIns->appLogic.count(c.call), 0);
        // The same point is clicked again: the call that comes now shows that the first click did
        // not just miss the control.
        control->setEnabled(true);
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, centre);
        EXPECT_EQ(standIns->appLogic.count(c.call), 1);
        showPanel(0);
    }
    // Looks across both controls: one call from each makes 2, and a click that also set off the
    // other's call would make more.
    EXPECT_EQ(standIns->appLogic.count("confirmRecordingSetup") + standIns->appLogic.count("noRecordingSetup"), 2);
}

TEST_F(ResultPanelsTest, ErrorPanelsShowTheErrorTextAsItChanges)
{
    auto& ui = *standIns->uiState;
    for (int panelNumber : {deviceErrorPanel, cloudErrorPanel}) {
        SCOPED_TRACE(panelNumber);
        ui.setErrorText("connection failed\nplease try again");
        QQuickItem* panel = showPanel(panelNumber);
        // The text is taken as the panel's first child item; value(0) gives null when there is
        // none, which the next check catches.
        auto* text = panel->childItems().value(0);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->property("text").toString(), ui.errorText());
        // The panel is already showing, so the new text has to reach it without a rebuild.
        ui.setErrorText("permission denied for this motiKIV");
        EXPECT_EQ(text->property("text").toString(), ui.errorText());
    }
}

TEST_F(ResultPanelsTest, SoftwareUpdatePanelStartsTheDownloadWhenShown)
{
    showPanel(softwareUpdatePanel);
    EXPECT_EQ(standIns->appLogic.count("startLatestSoftwareDownload"), 1);
    // Going by way of the blank panel makes the second request a real switch, and the download is
    // started once more, which brings the count to 2.
    showPanel(0);
    showPanel(softwareUpdatePanel);
    EXPECT_EQ(standIns->appLogic.count("startLatestSoftwareDownload"), 2);
}

// The panel says that the update downloads, over its progress, until the download has left an
// installer that cannot be started here: then it says where that lies, for the user to install
// it by hand, and the bar goes.
TEST_F(ResultPanelsTest, SoftwareUpdatePanelSaysWhereAnInstallerThatCannotStartLies)
{
    auto& appLogic = standIns->appLogic;
    QQuickItem* panel = showPanel(softwareUpdatePanel);
    ASSERT_TRUE(clock->advanceUntil([&] { return panel->opacity() == 1.0; }, 2000));
    EXPECT_EQ(panelWords(*panel), "Downloading software update...");
    auto* progress = panel->findChild<QQuickItem*>("updateProgress");
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->isVisible());

    // The path is a plain field, so the signal has to be emitted by hand for the panel that is
    // already showing to change.
    appLogic.unstartedInstallerPath = "/home/ann/.local/share/KIVtransfer/KIVtransfer_setup_9.9.9.9.exe";
    emit appLogic.unstartedInstallerPathChanged();
    // Three texts joined by " / "; the slashes inside the path have no spaces around them and
    // belong to the second text.
    EXPECT_EQ(panelWords(*panel), "Software update downloaded to / "
                                  "/home/ann/.local/share/KIVtransfer/KIVtransfer_setup_9.9.9.9.exe / "
                                  "It could not be started here: please install it by hand");
    EXPECT_FALSE(progress->isVisible());
}

} // namespace
} // namespace kiv::test
