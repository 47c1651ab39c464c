/*
 * Runs a MyFileSink against temporary folders and follows the path from constructor arguments to a
 * file on disk. The prefix is cleaned and checked, a name is built from prefix, id and start time,
 * the directory is normalised, and the file is opened there or, failing that, in the current
 * folder. Errors go to stderr, so the tests bracket calls with CaptureStderr and
 * GetCapturedStderr, which must come in pairs because gtest allows one capture at a time.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

#include "base/MyFileSink.h"
#include "tests/support/TempFolder.h"

using kiv::MyFileSink;
using kiv::test::TempFolder;

namespace {
std::string fileNameOf(const MyFileSink& sink)
{
    return std::filesystem::path(sink.logFileWithPath()).filename().string();
}
}  // namespace

TEST(MyFileSink, CleansThePrefixBeforeNamingTheFile)
{
    // Cleaning drops characters rather than replacing them: "My App.v2:x" loses the space, dot and
    // colon and becomes "MyAppv2x". Nothing may reach stderr, as these characters are gone before
    // the prefix is checked.
    struct Case {
        std::string prefix;
        std::string cleaned;
    };
    const std::vector<Case> cases = {
        {"KIVtransfer", "KIVtransfer"},
        {"My App.v2:x", "MyAppv2x"},
        {" KIV\ttrans\nfer\r", "KIVtransfer"},
        {"a/b\\c.d:e", "abcde"},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix);
        testing::internal::CaptureStderr();
        MyFileSink sink(c.prefix, folder.str(), "g3log");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_THAT(fileNameOf(sink), testing::StartsWith(c.cleaned + ".g3log."));
        EXPECT_TRUE(sink.hasFile());
    }
}

TEST(MyFileSink, PrefixCheckReportsTheFirstIllegalCharacterOrAnEmptyPrefix)
{
    const std::string illegal = "/,|<>:#$%{}[]'^!?+*\" ";
    for (const char c : illegal) {
        // The trailing '|' is a second illegal character. For "ab#c|" the report must name '#',
        // the first one in the prefix, and quote the whole prefix.
        const std::string prefix = std::string("ab") + c + "c|";
        testing::internal::CaptureStderr();
        EXPECT_FALSE(MyFileSink::isValidPrefix(prefix)) << prefix;
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Illegal character [" + std::string(1, c) + "] in logname prefix: [" + prefix + "]\n");
    }
    testing::internal::CaptureStderr();
    EXPECT_FALSE(MyFileSink::isValidPrefix(""));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Empty filename prefix is not allowed\n");

    testing::internal::CaptureStderr();
    EXPECT_TRUE(MyFileSink::isValidPrefix("KIV-transfer_2"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(MyFileSinkDeathTest, PrefixStillInvalidAfterCleaningEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempFolder folder;
    // '|' is not among the characters that cleaning removes, so the check rejects it. The
    // empty-prefix line must follow, and the abort line quotes the prefix as the caller gave it.
    EXPECT_DEATH(MyFileSink("My|App", folder.str(), "g3log"),
                 testing::HasSubstr("Illegal character [|] in logname prefix: [My|App]\n"
                                    "Empty filename prefix is not allowed\n"
                                    "g3log: forced abort due to illegal log prefix [My|App]\n"));
    // Cleaning strips both spaces and the dot, which leaves an empty prefix.
    EXPECT_DEATH(MyFileSink(" . ", folder.str(), "g3log"),
                 testing::HasSubstr("g3log: forced abort due to illegal log prefix [ . ]\n"));
}

TEST(MyFileSink, FileNameIsPrefixIdAndLocalStartTime)
{
    std::tm local{};
    local.tm_year = 2025 - 1900;
    local.tm_mon = 3 - 1;
    local.tm_mday = 14;
    local.tm_hour = 9;
    local.tm_min = 30;
    local.tm_sec = 5;
    // -1 lets mktime work out whether daylight saving applies. The fields are local time, so the
    // expected name does not depend on the machine's time zone.
    local.tm_isdst = -1;
    const auto when = std::chrono::system_clock::from_time_t(std::mktime(&local));

    EXPECT_EQ(MyFileSink::createLogFileName("KIVtransfer", "g3log", when),
              "KIVtransfer.g3log.20250314-093005.log");
    // An empty id takes its separating dot with it.
    EXPECT_EQ(MyFileSink::createLogFileName("KIVtransfer", "", when), "KIVtransfer.20250314-093005.log");
}

TEST(MyFileSink, DirectoryGetsForwardSlashesAndExactlyOneBeforeTheFileName)
{
    // Slashes, backslashes and spaces at the end are stripped before one slash is added; a double
    // slash inside the path stays. An empty directory gets no slash, since "/f.log" would point at
    // the root.
    struct Case {
        std::string directory;
        std::string path;
    };
    const std::vector<Case> cases = {
        {"C:\\Users\\me\\logs", "C:/Users/me/logs/f.log"},
        {"/var/logs/ / ", "/var/logs/f.log"},
        {"/var/logs\\\\  ", "/var/logs/f.log"},
        {"/common//logs/", "/common//logs/f.log"},
        {"", "f.log"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MyFileSink::pathSanityFix(c.directory, "f.log"), c.path) << c.directory;

    // And a real file lands there.
    TempFolder folder;
    std::string directory = folder.str() + "/logs";
    std::filesystem::create_directory(directory);
    std::replace(directory.begin(), directory.end(), '/', '\\');
    MyFileSink sink("KIVtransfer", directory + "\\ / ", "g3log");
    EXPECT_EQ(sink.logFileWithPath(), folder.str() + "/logs/" + fileNameOf(sink));
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "logs" / fileNameOf(sink)));
}

TEST(MyFileSink, UnwritableDirectoryFallsBackToTheCurrentFolder)
{
    TempFolder workDir;
    kiv::test::ScopedCurrentPath inWorkDir(workDir.path());
    // A path that leads through a regular file cannot be opened, whatever the user's permissions,
    // so the fallback is certain to be taken.
    const auto blocker = workDir.makeFile("blocker");
    std::string name;
    {
        testing::internal::CaptureStderr();
        MyFileSink sink("KIVtransfer", (blocker / "logs").string(), "g3log");
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_THAT(errors, testing::HasSubstr((blocker / "logs").string()));
        EXPECT_THAT(errors, testing::EndsWith("Cannot write log file to location, attempting current directory\n"));
        name = fileNameOf(sink);
        EXPECT_EQ(sink.logFileWithPath(), "./" + name);
        ASSERT_TRUE(sink.hasFile());
        kiv::log::LogMessage message;
        message.time = std::chrono::system_clock::now();
        message.text = "in the current folder";
        sink.fileWrite(message);
    }
    // The sink was destroyed at the end of the block, so its shutdown line is in the file. Four
    // lines come before the message, which puts it at index 4.
    const auto lines = kiv::test::splitLines(kiv::test::readFile(workDir.path() / name));
    ASSERT_EQ(lines.size(), 6u);
    // No level was set on the message; INFO is what a LogMessage starts with.
    EXPECT_THAT(lines[4], testing::EndsWith("\tINFO\t  in the current folder"));
    EXPECT_THAT(lines[5], testing::StartsWith("g3log g3MyFileSink shutdown at: "));
}

TEST(MyFileSink, WithNoFileAnywhereWritesGoNowhere)
{
    TempFolder workDir;
    const auto blocker = workDir.makeFile("blocker");
    // The current folder is the regular file's missing child: nothing can be opened there either.
    std::filesystem::create_directory(workDir.path() / "gone");
    kiv::test::ScopedCurrentPath inWorkDir(workDir.path() / "gone");
    // With its working directory deleted, the process can create no file under "./", so the
    // fallback fails too.
    std::filesystem::remove(workDir.path() / "gone");

    testing::internal::CaptureStderr();
    {
        MyFileSink sink("KIVtransfer", (blocker / "logs").string(), "g3log");
        EXPECT_FALSE(sink.hasFile());
        kiv::log::LogMessage message;
        message.text = "lost";
        sink.fileWrite(message);
    }
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_THAT(errors, testing::HasSubstr("Cannot write log file to location, attempting current directory\n"));
    EXPECT_THAT(errors, testing::HasSubstr("Cannot open log file [./KIVtransfer.g3log."));
}
