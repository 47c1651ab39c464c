// The Qt test programs run with an application object, offscreen unless a display was chosen.

#include <QApplication>

#include <gtest/gtest.h>

TEST(QtTestMain, ApplicationObjectExists)
{
    ASSERT_NE(QApplication::instance(), nullptr);
    EXPECT_FALSE(QApplication::platformName().isEmpty());
}
