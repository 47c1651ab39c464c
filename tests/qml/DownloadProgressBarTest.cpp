// The transfer text of the download panel's bar.

#include "tests/qml/QmlFixture.h"

namespace kiv::test {
namespace {

using DownloadProgressBarTest = MainQmlFixture;

// Calls the bar's transferText function with fixed inputs, then sets the bar's properties one
// after another to see which changes make it work out its text again. Both tests build the bar
// through the fixture's create, inside the main QML's context. The constants turn hours and days
// into the seconds that the bar takes as a duration.
constexpr double hour = 3600;
constexpr double day = 86400;

TEST_F(DownloadProgressBarTest, TextByProgressDurationAndFlags)
{
    struct Case {
        double progress;
        double seconds;
        bool failed, ignore, complete, connectionError;
        const char* text;
    };
    // Half of 7 days gives 3.5 / 7 days; once complete, the part done is left out, so 36 hours
    // read just 1.5 days.
    const Case cases[] = {
        {50, 7 * day, false, false, false, false, "3.5 / 7 days"},
        {50, 7 * day, false, false, true, false, "7 days"},
        {100, 36 * hour, false, false, true, false, "1.5 days"},
        {25, 20 * hour, false, false, false, false, "5 / 20 hours"},
        // One day is not more than one: shown in hours.
        {0, 1 * day, false, false, true, false, "24 hours"},
        {50, 1 * day, false, false, false, false, "12 / 24 hours"},
        // Halves round upwards: 1.25 h is 1.3 h, and 5 % of 1.3 h is 0.065 h, 0.1 h shown.
        {0, 1.25 * hour, false, false, true, false, "1.3 hours"},
        {5, 1.25 * hour, false, false, false, false, "0.1 / 1.3 hours"},
        {0, 0, false, false, false, false, "0 / 0 hours"},
        // Precedence: failed, then ignore, then connection error, then complete.
        {50, 7 * day, true, true, true, true, "transfer failed"},
        {50, 7 * day, false, true, true, true, "no download"},
        {50, 7 * day, false, false, true, true, "not connected"},
    };
    auto bar = create("qrc:/qml/KIVconnect_remote/Panels/Components/DownloadProgressBar.qml");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The six values go by position, and call passes on six arguments at most.
        const QVariant text =
            call(bar.get(), "transferText", {c.progress, c.seconds, c.failed, c.ignore, c.complete, c.connectionError});
        EXPECT_EQ(text.toString().toStdString(), c.text);
    }
}

TEST_F(DownloadProgressBarTest, TextFollowsProgressAndFlagsButNotTheDurationAlone)
{
    auto bar = create("qrc:/qml/KIVconnect_remote/Panels/Components/DownloadProgressBar.qml");
    bar->setProperty("totalDuration", 7 * day);
    EXPECT_EQ(bar->property("text").toString(), "");
    bar->setProperty("progress", 50);
    EXPECT_EQ(bar->property("text").toString(), "3.5 / 7 days");
    // The new duration shows only with the next change of a flag: complete brings up the 20 hours.
    bar->setProperty("totalDuration", 20 * hour);
    EXPECT_EQ(bar->property("text").toString(), "3.5 / 7 days");
    bar->setProperty("complete", true);
    EXPECT_EQ(bar->property("text").toString(), "20 hours");
    // complete is still true here, so failed has to outrank it.
    bar->setProperty("failed", true);
    EXPECT_EQ(bar->property("text").toString(), "transfer failed");
}

} // namespace
} // namespace kiv::test
