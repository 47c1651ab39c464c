// The main QML: start-up calls, panel switching and the hidden sign-in view.

#include <QPointer>

#include "tests/qml/QmlFixture.h"

namespace kiv::test {
namespace {

using MainQmlTest = MainQmlFixture;

TEST_F(MainQmlTest, AsksForTheReadyPanelAtOnceAndChecksAuthorisationASecondLater)
{
    auto& logic = standIns->appLogic;
    ASSERT_EQ(logic.count("changeToReadyPanel"), 1);
    EXPECT_EQ(logic.calls.first().name, "changeToReadyPanel");
    EXPECT_EQ(logic.count("checkAuth"), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return logic.count("checkAuth") == 1; }, 3000));
    // QML timers run on the animation clock, which ticks once a frame.
    EXPECT_GE(logic.calls.last().atMs, 1000 - 20);
    QTest::qWait(300);
    EXPECT_EQ(logic.count("checkAuth"), 1);
}

TEST_F(MainQmlTest, EveryPanelOfTheTableLoadsAndReplacesThePreviousOne)
{
    QPointer<QQuickItem> previous;
    // The UI state starts at the blank panel, so it comes last.
    for (int panel : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0}) {
        SCOPED_TRACE(panel);
        QQuickItem* shown = showPanel(panel);
        ASSERT_NE(shown, nullptr);
        EXPECT_NE(shown, previous.data());
        EXPECT_EQ(stack->property("depth").toInt(), 1);
        previous = shown;
    }
    // The replaced panel is destroyed once it has faded out.
    QPointer<QQuickItem> last = previous;
    showPanel(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return last.isNull(); }, 2000));
}

TEST_F(MainQmlTest, PanelStackKeeps16To7InsideTheWindow)
{
    for (const QSize size : {QSize(355, 200), QSize(356, 200), QSize(320, 180), QSize(480, 200), QSize(270, 200)}) {
        SCOPED_TRACE(size.width());
        view->resize(size);
        QTest::qWait(20);
        const QRectF box = stack->mapRectToScene(QRectF(0, 0, stack->width(), stack->height()));
        EXPECT_NEAR(box.width() / box.height(), 16.0 / 7.0, 0.01);
        EXPECT_GE(box.left(), 0.06 * size.height() - 0.5);
        EXPECT_LE(box.right(), size.width() - 0.06 * size.height() + 0.5);
        EXPECT_LE(box.bottom(), size.height() - 0.04 * size.height() + 0.5);
    }
}

TEST_F(MainQmlTest, SignInViewTakesUpEveryNewAttemptsAddressAndLetsGoOnceItsPageHasLoaded)
{
    auto* authView = view->rootObject()->findChild<QObject*>("authView");
    ASSERT_NE(authView, nullptr);
    auto& logic = standIns->appLogic;
    const auto setAuthUrl = [&](const char* url) {
        logic.authUrl = QUrl(url);
        emit logic.authUrlChanged();
    };
    const auto shown = [&] { return authView->property("url").toUrl().toString(); };
    const int loadStarted = 0, loadSucceeded = 2, loadFailed = 3;

    setAuthUrl("https://cloud.invalid/authorise?attempt=1");
    EXPECT_EQ(shown(), logic.authUrl.toString());
    call(authView, "finishLoad", {loadStarted});
    call(authView, "finishLoad", {loadFailed});
    EXPECT_EQ(shown(), logic.authUrl.toString());
    setAuthUrl("https://cloud.invalid/authorise?attempt=2");
    EXPECT_EQ(shown(), logic.authUrl.toString());

    // The page has loaded: the view lets go of the address ...
    call(authView, "finishLoad", {loadSucceeded});
    EXPECT_EQ(shown(), "");
    // ... until the next sign-in attempt publishes its own, and again after that one has loaded.
    for (const char* next : {"https://cloud.invalid/authorise?attempt=3", "https://cloud.invalid/authorise?attempt=4"}) {
        SCOPED_TRACE(next);
        setAuthUrl(next);
        EXPECT_EQ(shown(), logic.authUrl.toString());
        call(authView, "finishLoad", {loadSucceeded});
        EXPECT_EQ(shown(), "");
    }
    // A sign-in that has ended empties the address; the view stays empty.
    setAuthUrl("");
    EXPECT_EQ(shown(), "");
}

} // namespace
} // namespace kiv::test
