// The Ready panel's hand-over to the connection screen and the attempting-to-connect panel's
// progress through the connection stages.

#include <QPointer>

#include "tests/qml/QmlFixture.h"

namespace kiv::test {
namespace {

using ConnectionPanelsTest = MainQmlFixture;

// The numbers `showPanel` takes for the two panels.
constexpr int readyPanel = 2, connectingPanel = 3;
// QML timers run on the animation clock, which ticks once a frame: up to a frame late.
constexpr int frame = AnimationClock::kFrameMs;

// The hand-over has two steps: the panel is joined 640 ms after stage 0, and the screen changes
// 200 ms later. Each step waits on a timer that may be a frame late, so the first is allowed one
// frame and the second two.
TEST_F(ConnectionPanelsTest, ReadyPanelHandsOver840msAfterStage0)
{
    QQuickItem* panel = showPanel(readyPanel);
    auto& logic = standIns->appLogic;
    clock->advanceBy(100);
    // Drops calls made while the panel was being shown, so that the counts below start at stage 0.
    logic.calls.clear();
    const qint64 stage0 = clock->now();
    standIns->completeStage(0);
    EXPECT_FALSE(panel->property("joined").toBool());

    ASSERT_TRUE(clock->advanceUntil([&] { return panel->property("joined").toBool(); }, 2000));
    EXPECT_GE(clock->now() - stage0, 640);
    EXPECT_LE(clock->now() - stage0, 640 + frame);
    EXPECT_EQ(logic.count("changeToConnectionScreen"), 0);
    EXPECT_DOUBLE_EQ(panel->property("leadProgress").toDouble(), 1.0);

    ASSERT_TRUE(clock->advanceUntil([&] { return logic.count("changeToConnectionScreen") == 1; }, 2000));
    EXPECT_GE(clock->now() - stage0, 840);
    EXPECT_LE(clock->now() - stage0, 840 + 2 * frame);
    // Runs on past the hand-over to show that it happens once and does not repeat.
    clock->advanceBy(400);
    EXPECT_EQ(logic.count("changeToConnectionScreen"), 1);
}

TEST_F(ConnectionPanelsTest, OnlyTheReadyPanelHandsOver)
{
    for (int panel : {connectingPanel, 5, 9, 11}) {
        SCOPED_TRACE(panel);
        showPanel(panel);
        standIns->completeStage(0);
        // Longer than the 840 ms the Ready panel needs. The calls are not cleared between panels,
        // so the count must stay 0 throughout.
        clock->advanceBy(1000);
        EXPECT_EQ(standIns->appLogic.count("changeToConnectionScreen"), 0);
    }
}

TEST_F(ConnectionPanelsTest, ReadyPanelShownAgainStartsAfresh)
{
    // A QPointer turns null when the panel is deleted; a plain pointer would dangle and could not
    // show that it is gone.
    QPointer<QQuickItem> first = showPanel(readyPanel);
    standIns->completeStage(0);
    showPanel(connectingPanel);
    // The first Ready panel is gone with its timers before they fire.
    ASSERT_TRUE(clock->advanceUntil([&] { return first.isNull(); }, 1000));
    QQuickItem* second = showPanel(readyPanel);
    EXPECT_FALSE(second->property("joined").toBool());
    EXPECT_DOUBLE_EQ(second->property("leadProgress").toDouble(), 0.0);
    // The second panel has had no stage 0 of its own, so a call within this second could only come
    // from what the first one left behind.
    clock->advanceBy(1000);
    EXPECT_EQ(standIns->appLogic.count("changeToConnectionScreen"), 0);
}

TEST_F(ConnectionPanelsTest, StatusTextAndProgressPerStage)
{
    standIns->uiState->setSearchingText("Connecting");
    QQuickItem* panel = showPanel(connectingPanel);
    EXPECT_EQ(panel->property("statusText").toString(), "Connecting");
    EXPECT_EQ(panel->property("progress").toInt(), 0);

    struct Step {
        int stage;
        const char* text;
        int progress;
    };
    // The dots follow the stage in a cycle of four: stage 1 has none, stage 4 three, stage 5 none
    // again. The order matters, as one panel goes through all steps: stage 0 comes last and resets
    // the progress but keeps the text of stage 8.
    const Step steps[] = {
        {1, "Connecting", 10},   {2, "Connecting.", 50},  {3, "Connecting..", 60}, {4, "Connecting...", 70},
        {5, "Connecting", 80},   {6, "Connecting.", 85},  {7, "Connecting..", 90}, {8, "Connecting...", 100},
        {0, "Connecting...", 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.stage);
        standIns->completeStage(s.stage);
        EXPECT_EQ(panel->property("statusText").toString().toStdString(), s.text);
        EXPECT_EQ(panel->property("progress").toInt(), s.progress);
    }
}

TEST_F(ConnectionPanelsTest, ProgressCreepsTo40WhileThePortsOpen)
{
    QQuickItem* panel = showPanel(connectingPanel);
    standIns->completeStage(1);
    // A step every 300 ms from stage 1's 10.
    clock->advanceBy(700);
    // Steps at 300 and 600 ms make 10 into 12; the third is not due until 900 ms.
    EXPECT_EQ(panel->property("progress").toInt(), 12);

    // Two more steps fall due in the next 700 ms, which would give 41 without the limit of 40.
    panel->setProperty("progress", 39);
    clock->advanceBy(700);
    EXPECT_EQ(panel->property("progress").toInt(), 40);

    standIns->completeStage(2);
    clock->advanceBy(700);
    // Stage 2 ends the creeping: its 50 stays put for longer than two steps.
    EXPECT_EQ(panel->property("progress").toInt(), 50);
}

TEST_F(ConnectionPanelsTest, BadStopKeepsTheLocatingTextFromStage4On)
{
    auto& ui = *standIns->uiState;
    ui.setSearchingText("Connecting");
    QQuickItem* panel = showPanel(connectingPanel);
    for (int stage = 1; stage <= 3; ++stage)
        standIns->completeStage(stage);
    // The controller raises the flag before the panel hears of stage 4.
    ui.setBadStop(true);
    standIns->completeStage(4);
    // Still the text of stage 3: with the flag up, stage 4 does not add its third dot, and the
    // locating text only comes as the clock moves on.
    EXPECT_EQ(panel->property("statusText").toString(), "Connecting..");

    const QString locating = "Please wait, locating end of recording";
    // The dots grow from none to three and start over. Each wait begins where the last one ended,
    // so the order is checked too.
    for (const char* dots : {"", ".", "..", "...", ""}) {
        SCOPED_TRACE(dots);
        ASSERT_TRUE(
            clock->advanceUntil([&] { return panel->property("statusText").toString() == locating + dots; }, 2000));
    }
    for (int stage = 5; stage <= 8; ++stage) {
        SCOPED_TRACE(stage);
        const QString before = panel->property("statusText").toString();
        standIns->completeStage(stage);
        // The clock stands still here, so a change could only come from the stage itself. The
        // progress goes on to 100 all the same.
        EXPECT_EQ(panel->property("statusText").toString(), before);
    }
    EXPECT_EQ(panel->property("progress").toInt(), 100);
}

TEST_F(ConnectionPanelsTest, BatteryShownFromStage4WithTheDeviceValues)
{
    auto& model = standIns->connectionListModel;
    QQuickItem* panel = showPanel(connectingPanel);
    auto* battery = panel->findChild<QQuickItem*>("battery");
    ASSERT_NE(battery, nullptr);
    for (int stage = 1; stage <= 3; ++stage)
        standIns->completeStage(stage);
    EXPECT_FALSE(battery->isVisible());
    // Set after the panel was shown and just before stage 4, so the panel must show the values of
    // that moment. 3.876 is rounded to two decimals, "3.88V".
    model.batteryValue = 3.876f;
    model.chargeCode = 1;
    standIns->completeStage(4);
    EXPECT_TRUE(battery->isVisible());
    EXPECT_EQ(battery->property("text").toString(), "3.88V");
    EXPECT_EQ(battery->property("chargeLevel").toInt(), 1);
}

} // namespace
} // namespace kiv::test
