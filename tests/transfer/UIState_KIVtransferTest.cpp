/*
 * Drives the panel and property logic of the UI state without any QML. A panel request takes
 * effect as a number at once, while the switch itself waits on a timer; the fixture fires that
 * timer by hand and collects the files and log lines that result. One test leaves the timer to the
 * event loop instead. The remaining tests walk the properties through Qt's meta-object and check
 * the start values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QMetaProperty>
#include <QSignalSpy>

#include "base/Log.h"
#include "tests/support/QtTimers.h"
#include "transfer/UIState_KIVtransfer.h"

using kiv::UIState_KIVtransfer;

namespace {

class PanelSwitching : public ::testing::Test {
protected:
    // Finds the timer inside the state object, so state has to be declared before timer: members
    // are initialised in the order of their declaration.
    PanelSwitching() : timer(kiv::test::onlyTimerOf(state)) {}

    // Fires the pending switch; the files QML was asked to show since the last call.
    QStringList fireAndTakeSwitches()
    {
        if (timer != nullptr)
            kiv::test::fire(*timer);
        QStringList files;
        for (const QList<QVariant>& args : switches)
            files << args.at(0).toString();
        // Clearing the spy makes each call report only the switches since the one before.
        switches.clear();
        return files;
    }

    UIState_KIVtransfer state;
    QTimer* timer;
    QSignalSpy switches{&state, &UIState_KIVtransfer::switchPanelRequested};
};

TEST_F(PanelSwitching, EachPanelNumberShowsItsFile)
{
    struct Case {
        int panel;
        const char* file;
    };
    // Panel 0 stands near the end on purpose: it counts as requested from the start, so as the
    // first case it would be ignored and show nothing. An unlisted number such as 99 still causes
    // one switch, with an empty file name.
    const Case cases[] = {
        {1, "../KIVconnect_remote/Panels/ConnectNotAuthorised.qml"},
        {2, "../KIVconnect_remote/Panels/ReadyPanel.qml"},
        {3, "../KIVconnect_remote/Panels/AttemptingToConnectPanel.qml"},
        {4, "../KIVconnect_remote/Panels/ConnectionCompletePanel.qml"},
        {5, "../KIVconnect_remote/Panels/DownloadPanel.qml"},
        {6, "../KIVconnect_remote/Panels/VerifyPanel.qml"},
        {7, "../KIVconnect_remote/Panels/UploadPanel.qml"},
        {8, "../KIVconnect_remote/Panels/SettingUpRecordingPanel.qml"},
        {9, "../KIVconnect_remote/Panels/SetupOptionsPanel.qml"},
        {10, "../KIVconnect_remote/Panels/NoSetupPanel.qml"},
        {11, "../KIVconnect_remote/Panels/ProcessCompletePanel.qml"},
        {12, "../KIVconnect_remote/Panels/DeviceErrorPanel.qml"},
        {13, "../KIVconnect_remote/Panels/CloudErrorPanel.qml"},
        {14, "../KIVconnect_remote/Panels/SoftwareUpdatePanel.qml"},
        {15, "../KIVconnect_remote/Panels/BatteryDisconnectedPanel.qml"},
        {0, "../KIVcommonQML/Blank.qml"},
        {99, ""},
    };
    ASSERT_NE(timer, nullptr);
    for (const Case& c : cases) {
        state.requestPanel(c.panel);
        EXPECT_EQ(timer->interval(), 100);
        // Expects exactly one switch. For 99 that is a list holding one empty string, which is not
        // the same as an empty list.
        EXPECT_EQ(fireAndTakeSwitches(), QStringList{c.file}) << c.panel;
    }
}

TEST_F(PanelSwitching, OnlyTheLastOfABurstIsShownAndTheRequestCountsAtOnce)
{
    ASSERT_NE(timer, nullptr);
    state.requestPanel(3);
    EXPECT_EQ(state.requestedPanel(), 3);
    state.requestPanel(5);
    EXPECT_EQ(state.requestedPanel(), 5);
    // requestedPanel has already changed twice, yet nothing has been shown: the number follows the
    // request and the signal follows the timer.
    EXPECT_TRUE(switches.isEmpty());
    EXPECT_EQ(fireAndTakeSwitches(), QStringList{"../KIVconnect_remote/Panels/DownloadPanel.qml"});
    // One switch per burst: nothing is left pending.
    EXPECT_FALSE(timer->isActive());
}

TEST_F(PanelSwitching, RequestForThePanelRequestedLastIsIgnored)
{
    ASSERT_NE(timer, nullptr);
    // After start-up the blank panel counts as requested.
    state.requestPanel(0);
    // The ignored request does not even start the timer, so no switch is pending.
    EXPECT_FALSE(timer->isActive());

    state.requestPanel(2);
    state.requestPanel(2);
    // The second request for panel 2 arrives while the first is still pending, and the two give
    // one switch.
    EXPECT_EQ(fireAndTakeSwitches().size(), 1);

    state.requestPanel(12);
    EXPECT_EQ(fireAndTakeSwitches().size(), 1);
    QSignalSpy errorText(&state, &UIState_KIVtransfer::errorTextChanged);
    state.setErrorText("connection failed\nplease try again");
    // Panel 12 is already the requested one, so asking again does not reload it; the new words
    // reach it through errorTextChanged, which is emitted once.
    state.requestPanel(12);
    EXPECT_FALSE(timer->isActive());
    EXPECT_TRUE(fireAndTakeSwitches().isEmpty());
    EXPECT_EQ(errorText.count(), 1);
}

// The log says which panel the window was told to show, once per switch: whoever reads it (a
// screenshot, a bug report) learns what was on screen, not what was asked for in passing.
TEST_F(PanelSwitching, EachShownPanelIsLoggedOnceWithItsName)
{
    ASSERT_NE(timer, nullptr);
    kiv::log::ScopedObserver observer;
    state.requestPanel(6);
    // Panel 6 is replaced by 7 before the timer fires, so it must not appear in the log at all.
    EXPECT_TRUE(observer.messages().empty()) << "logged before the switch";
    state.requestPanel(7);
    fireAndTakeSwitches();
    state.requestPanel(7);
    fireAndTakeSwitches();
    state.requestPanel(99);
    fireAndTakeSwitches();
    state.requestPanel(0);
    fireAndTakeSwitches();
    // Five requests leave three lines: 6 was overtaken, the second 7 was ignored, and 99 is logged
    // as "none" because it has no file. The name is the file name without its folder and
    // extension.
    EXPECT_EQ(observer.texts(), (std::vector<std::string>{"Showing panel 7: UploadPanel", "Showing panel 99: none",
                                                          "Showing panel 0: Blank"}));
    for (const auto& message : observer.messages())
        EXPECT_EQ(message.level, kiv::log::Level::INFO);
}

// An error panel's words are the error text: whoever reads the log learns what the window said,
// also when the text changes under a panel that stays; other panels' texts are not said.
TEST_F(PanelSwitching, AnErrorPanelsWordsAreLoggedWithIt)
{
    ASSERT_NE(timer, nullptr);
    kiv::log::ScopedObserver observer;
    // Set while no error panel is shown, so it is not logged yet; it appears once panel 12 comes
    // up, and not with panel 7.
    state.setErrorText("data transfer failed\nplease try again");
    state.requestPanel(UIState_KIVtransfer::PANEL_UPLOAD);
    fireAndTakeSwitches();
    state.requestPanel(UIState_KIVtransfer::PANEL_DEVICE_ERROR);
    fireAndTakeSwitches();
    state.setErrorText("connection failed\nplease try again");
    // The same text again under the same panel adds no second line, although a write of an equal
    // value still notifies.
    state.setErrorText("connection failed\nplease try again");
    state.requestPanel(UIState_KIVtransfer::PANEL_CLOUD_ERROR);
    fireAndTakeSwitches();
    // Line breaks in the text become " / ", which keeps each message on one line. Panel 13 repeats
    // the words panel 12 had, because a newly shown error panel is logged with its text even when
    // that has not changed.
    EXPECT_EQ(observer.texts(), (std::vector<std::string>{"Showing panel 7: UploadPanel",
                                                          "Showing panel 12: DeviceErrorPanel",
                                                          "Panel 12 says: data transfer failed / please try again",
                                                          "Panel 12 says: connection failed / please try again",
                                                          "Showing panel 13: CloudErrorPanel",
                                                          "Panel 13 says: connection failed / please try again"}));
}

TEST_F(PanelSwitching, TheEventLoopDeliversTheSwitch)
{
    state.requestPanel(7);
    // Here the real timer runs out inside the spy's event loop. The helper called next fires an
    // idle timer, which adds no switch, so the list holds just what the loop delivered.
    ASSERT_TRUE(switches.wait(5000));
    EXPECT_EQ(fireAndTakeSwitches(), QStringList{"../KIVconnect_remote/Panels/UploadPanel.qml"});
}

// Every property QML may write notifies on each write, also of the value it already holds.
TEST(UIStateProperties, EveryWriteNotifiesEvenWithTheSameValue)
{
    UIState_KIVtransfer state;
    const QMetaObject* meta = state.metaObject();
    int checked = 0;
    // Starts after QObject's own properties, which leaves out objectName but covers any class
    // between QObject and this one.
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        ASSERT_TRUE(property.hasNotifySignal()) << property.name();
        QSignalSpy notified(&state, property.notifySignal());
        const QVariant value = property.read(&state);
        ASSERT_TRUE(property.write(&state, value)) << property.name();
        ASSERT_TRUE(property.write(&state, value)) << property.name();
        EXPECT_EQ(notified.count(), 2) << property.name();
        EXPECT_EQ(property.read(&state), value) << property.name();
        ++checked;
    }
    // Guards the loop itself: a property that is added or lost changes the count of 14 and fails
    // here.
    EXPECT_EQ(checked, 9 + 5);
}

TEST(UIStateProperties, StartValues)
{
    const UIState_KIVtransfer state;
    EXPECT_EQ(state.desktopWidth(), 1024u);
    EXPECT_EQ(state.desktopHeight(), 768u);
    EXPECT_DOUBLE_EQ(state.pixelDensity(), 80.0);
    EXPECT_DOUBLE_EQ(state.devicePixelRatio(), 1.0);
    EXPECT_TRUE(state.b3dEnabled());
    EXPECT_TRUE(state.signoutEnabled());
    EXPECT_FALSE(state.settingsButtonEnabled());
    EXPECT_TRUE(state.settingsButtonVisible());
    EXPECT_FALSE(state.isROQ8File());
    EXPECT_EQ(state.requestedPanel(), 0);
    EXPECT_TRUE(state.errorText().isEmpty());
    EXPECT_FALSE(state.updatingConnections());
}

}  // namespace
