// The sign-in window's panel: sign-out page first, then the sign-in page; a failed load ends in
// offline mode.

#include "tests/qml/QmlFixture.h"

namespace kiv::test {
namespace {

class LoginPanelTest : public MainQmlFixture {
protected:
    void SetUp() override
    {
        MainQmlFixture::SetUp();
        standIns->appLogic.signoutUrl = QUrl("https://cloud.invalid/signout_app");
        standIns->appLogic.authUrl = QUrl("https://cloud.invalid/authorise");
        panel = create("qrc:/qml/KIVcommonQML/Panels/Login/LoginPanel.qml");
        ASSERT_NE(panel, nullptr);
        webView = panel->findChild<QObject*>("loginView");
        ASSERT_NE(webView, nullptr);
    }

    QUrl url() const { return webView->property("url").toUrl(); }
    bool shown(const char* name) const { return panel->findChild<QQuickItem*>(name)->isVisible(); }
    void finishLoad(int status) { call(webView, "finishLoad", {status}); }

    // The numbers of WebEngineView's load states; 1, a stopped load, is not used here.
    static constexpr int loadStarted = 0, loadSucceeded = 2, loadFailed = 3;
    std::unique_ptr<QObject> panel;
    QObject* webView = nullptr;
};

TEST_F(LoginPanelTest, SignsOutFirstThenShowsTheSignInPage)
{
    EXPECT_EQ(url(), standIns->appLogic.signoutUrl);
    EXPECT_TRUE(shown("busy"));
    finishLoad(loadStarted);
    EXPECT_EQ(url(), standIns->appLogic.signoutUrl);

    // The same status means two things: the first success moves on to the sign-in page with the
    // busy sign still up, the second takes the sign down.
    finishLoad(loadSucceeded);
    EXPECT_EQ(url(), standIns->appLogic.authUrl);
    EXPECT_TRUE(shown("busy"));
    finishLoad(loadSucceeded);
    EXPECT_EQ(url(), standIns->appLogic.authUrl);
    EXPECT_FALSE(shown("busy"));
    EXPECT_FALSE(shown("errorView"));
    EXPECT_EQ(standIns->appLogic.count("notifyFailedSignIn"), 0);
}

TEST_F(LoginPanelTest, FailedSignOutPageShowsTheErrorAndNeverTheSignInPage)
{
    finishLoad(loadFailed);
    EXPECT_TRUE(shown("errorView"));
    EXPECT_FALSE(shown("busy"));
    EXPECT_EQ(standIns->appLogic.count("notifyFailedSignIn"), 1);
    EXPECT_EQ(url(), standIns->appLogic.signoutUrl);
}

} // namespace
} // namespace kiv::test
