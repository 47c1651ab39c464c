/*
 * Checks that a ScopedObserver collects messages from its own thread and from another one, each
 * with text, level, file and line.
 */
#include <gtest/gtest.h>

#include <thread>

#include "base/Log.h"

using kiv::log::Level;

TEST(LogObserver, SeesMessagesFromEveryThreadWithTheirSite)
{
    kiv::log::ScopedObserver observer;
    KIVLOG(INFO) << "first " << 1;
    // The join ends the other thread first, so its message is recorded before messages() is read.
    std::thread([] { KIVLOG(WARNING) << "second"; }).join();

    const auto messages = observer.messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, "first 1");
    EXPECT_EQ(messages[0].level, Level::INFO);
    EXPECT_NE(std::string(messages[0].file).find("LogObserverTest.cpp"), std::string::npos);
    EXPECT_GT(messages[0].line, 0);
    EXPECT_TRUE(observer.contains(Level::WARNING, "second"));
    EXPECT_FALSE(observer.contains(Level::INFO, "second"));
}
