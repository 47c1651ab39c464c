// The main QML: start-up calls, panel switching and the hidden sign-in view.

#include <string>
#include <vector>

#include <QPointer>

#include "base/Log.h"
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
    // QML timers run on the animation clock, which ticks once a frame.
    ASSERT_TRUE(clock->advanceUntil([&] { return logic.count("checkAuth") == 1; }, 3000));
    EXPECT_GE(clock->now(), 1000);
    EXPECT_LE(clock->now(), 1000 + AnimationClock::kFrameMs);
    clock->advanceBy(300);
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
    ASSERT_TRUE(clock->advanceUntil([&] { return last.isNull(); }, 2000));
}

// The log says that a panel has come in only once its fade-in is over, and never for one that
// was replaced while it still faded in: a screenshot taken after the line shows that panel alone.
TEST_F(MainQmlTest, APanelIsLoggedAsShownOnlyOnceItsFadeInHasEnded)
{
    struct Case {
        const char* what;
        std::vector<int> panels;  // each asked for 150 ms of the fade after the one before
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"the first panel, which comes without a fade", {2}, {"Faded in panel 2: ReadyPanel"}},
        {"a panel that replaces another", {5}, {"Faded in panel 5: DownloadPanel"}},
        {"a panel replaced while it fades in", {3, 6}, {"Faded in panel 6: VerifyPanel"}},
    };
    const auto shownLines = [](const kiv::log::ScopedObserver& observer) {
        std::vector<std::string> shown;
        for (const std::string& text : observer.texts()) {
            if (text.rfind("Faded in panel", 0) == 0)
                shown.push_back(text);
        }
        return shown;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kiv::log::ScopedObserver observer;
        for (std::size_t i = 0; i < c.panels.size(); ++i) {
            if (i > 0)
                clock->advanceBy(150);
            showPanel(c.panels[i]);
        }
        QQuickItem* entering = stack->property("currentItem").value<QQuickItem*>();
        ASSERT_NE(entering, nullptr);
        // Whenever the line is there, the panel is opaque and alone.
        ASSERT_TRUE(clock->advanceUntil(
            [&] {
                if (shownLines(observer).empty())
                    return false;
                EXPECT_EQ(entering->opacity(), 1.0);
                EXPECT_FALSE(stack->property("busy").toBool());
                return true;
            },
            3000));
        clock->advanceBy(500);
        EXPECT_EQ(shownLines(observer), c.shown);
    }
}

TEST_F(MainQmlTest, PanelStackKeeps16To7InsideTheWindow)
{
    for (const QSize size : {QSize(355, 200), QSize(356, 200), QSize(320, 180), QSize(480, 200), QSize(270, 200)}) {
        SCOPED_TRACE(size.width());
        view->resize(size);
        clock->advanceBy(AnimationClock::kFrameMs);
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
