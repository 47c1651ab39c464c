// The main window's place on the screen.

#include <QRect>

#include <gtest/gtest.h>

#include "transfer/KCRWindow.h"

using kiv::KCRWindow;

namespace {

TEST(KCRWindowPlacement, AQuarterOfTheShortSideAt16To9InTheBottomRightCornerOfTheWorkArea)
{
    struct Case {
        const char* what;
        QRect available;
        QRect expected;
    };
    const Case cases[] = {
        {"landscape", {0, 0, 1920, 1040}, {1457, 780, 462, 260}},
        {"portrait", {0, 0, 1080, 1880}, {810, 1728, 270, 151}},
        {"square counts as portrait", {0, 0, 800, 800}, {600, 687, 200, 112}},
        // A panel at the top or left moves the work area's origin; the window stays inside it.
        {"panel at the top", {0, 32, 1280, 768}, {938, 608, 341, 192}},
        {"panel at the left", {64, 0, 1856, 1080}, {1440, 810, 480, 270}},
        {"second screen to the right", {1920, 0, 1280, 800}, {2844, 600, 355, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QRect placed = KCRWindow::placement(c.available);
        EXPECT_EQ(placed, c.expected);
        EXPECT_TRUE(c.available.contains(placed));
    }
}

}  // namespace
