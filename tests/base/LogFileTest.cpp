/*
 * Tests the log file from outside: each test runs a VF_V3_Logger on a temporary folder, logs
 * through KIVLOG and then reads back what landed in the logs subfolder. The logger lives in an
 * inner scope wherever the file's content is checked, because the shutdown line is expected only
 * once the logger is gone. A ScopedObserver captures messages independently of the file, which
 * gives the tests something to compare the written entries with. The helpers at the top find the
 * single file, strip header and shutdown line, and turn time stamps back into numbers.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <iomanip>
#include <regex>
#include <sstream>
#include <thread>

#include "base/Log.h"
#include "base/VF_V3_Logger.h"
#include "tests/support/TempFolder.h"

using kiv::VF_V3_Logger;
using kiv::test::TempFolder;

namespace {

const std::regex kFileName(R"(KIVtransfer\.g3log\.\d{8}-\d{6}\.log)");
const std::regex kCreatedLine(
    R"(g3log created log at: (Mon|Tue|Wed|Thu|Fri|Sat|Sun) )"
    R"((Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{2} \d{2}:\d{2}:\d{2} \d{4})");
// Groups: 1 the date and time to the second, 2 the six digits of microseconds, 3 the level, 4 the
// message. Exactly a tab and two spaces stand before the message.
const std::regex kEntryLine(R"((\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}) (\d{6})\t(INFO|WARNING)\t  (.*))");
const std::regex kShutdownLine(R"(g3log g3MyFileSink shutdown at: \d{2}:\d{2}:\d{2} \d{6})");
constexpr std::size_t kHeaderLines = 4;

// A wrong number of files fails the test but does not stop it; with none, the empty path is
// returned instead of reading front() of an empty vector.
std::filesystem::path onlyLogFile(const std::filesystem::path& logsFolder)
{
    const auto files = kiv::test::filesIn(logsFolder);
    EXPECT_EQ(files.size(), 1u);
    return files.empty() ? std::filesystem::path() : files.front();
}

// The entries between the header and the shutdown line.
std::vector<std::string> entries(const std::vector<std::string>& lines)
{
    // Needs the header and at least one more line, or the two iterators would cross. The last line
    // is dropped unseen, so tests check separately that it is the shutdown line. Seven lines give
    // the two at index 4 and 5.
    if (lines.size() < kHeaderLines + 1)
        return {};
    return {lines.begin() + kHeaderLines, lines.end() - 1};
}

// Reads "%Y/%m/%d %H:%M:%S" and the microseconds back into microseconds since the epoch.
long long parseStamp(const std::string& dateTime, const std::string& micros)
{
    std::tm local{};
    std::istringstream in(dateTime);
    in >> std::get_time(&local, "%Y/%m/%d %H:%M:%S");
    // Lets mktime work out whether daylight saving applies; the 0 left by the initialiser would
    // claim standard time and shift summer stamps.
    local.tm_isdst = -1;
    // The stamp is local time, which mktime turns into epoch seconds. Microseconds "000042" add
    // 42.
    return static_cast<long long>(std::mktime(&local)) * 1'000'000 + std::stoll(micros);
}

// Cuts the captured time to whole microseconds, the precision of the file, so that the two can be
// compared for equality.
long long microsSinceEpoch(std::chrono::system_clock::time_point time)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
}

}  // namespace

TEST(LogFile, WrittenFileHasTheNameHeaderEntriesAndShutdownLine)
{
    TempFolder folder;
    // Declared outside the logger's scope, so the captured messages are still at hand when the
    // file is read.
    kiv::log::ScopedObserver observer;
    {
        VF_V3_Logger logger;
        logger.startLogging("KIVtransfer", folder.str());
        KIVLOG(INFO) << "Starting KIVtransfer v" << "1.0.6.19";
        KIVLOG(WARNING) << "Device 12345 failed";
    }

    const auto file = onlyLogFile(folder.path() / "logs");
    EXPECT_TRUE(std::regex_match(file.filename().string(), kFileName)) << file;

    const std::string text = kiv::test::readFile(file);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    const auto lines = kiv::test::splitLines(text);
    // Four header lines, two entries and the shutdown line make seven. The assertion also keeps
    // the indexing below within bounds.
    ASSERT_EQ(lines.size(), kHeaderLines + 3) << text;
    EXPECT_TRUE(std::regex_match(lines[0], kCreatedLine)) << lines[0];
    EXPECT_EQ(lines[1], "LOG format: [YYYY/MM/DD hh:mm:ss uuu*] message");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "");
    EXPECT_TRUE(std::regex_match(lines.back(), kShutdownLine)) << lines.back();

    // Each entry carries the time its log site captured, not the time the worker wrote it.
    const auto captured = observer.messages();
    ASSERT_EQ(captured.size(), 2u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"INFO", "Starting KIVtransfer v1.0.6.19"}, {"WARNING", "Device 12345 failed"}};
    const auto written = entries(lines);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(written[i], match, kEntryLine)) << written[i];
        EXPECT_EQ(match[3], expected[i].first);
        EXPECT_EQ(match[4], expected[i].second);
        // Equality to the microsecond, with no tolerance: a stamp taken later by the writing
        // thread would fail here.
        EXPECT_EQ(parseStamp(match[1], match[2]), microsSinceEpoch(captured[i].time));
    }
}

TEST(LogFile, MessagesBeforeStartReachObserversOnly)
{
    TempFolder folder;
    kiv::log::ScopedObserver observer;
    {
        VF_V3_Logger logger;
        // The logger exists but has not been started, so this must not turn up in the file later
        // either.
        KIVLOG(INFO) << "before start";
        logger.startLogging("KIVtransfer", folder.str());
        KIVLOG(INFO) << "after start";
    }
    KIVLOG(INFO) << "after stop";

    const auto lines = kiv::test::splitLines(kiv::test::readFile(onlyLogFile(folder.path() / "logs")));
    const auto written = entries(lines);
    // Of the three messages only the middle one was logged while a file was open.
    ASSERT_EQ(written.size(), 1u);
    EXPECT_THAT(written[0], testing::EndsWith("\tINFO\t  after start"));
    EXPECT_THAT(observer.texts(), testing::ElementsAre("before start", "after start", "after stop"));
}

TEST(LogFile, ExistingLogsFolderIsUsedAsItIs)
{
    TempFolder folder;
    std::filesystem::create_directory(folder.path() / "logs");
    const auto earlier = folder.path() / "logs" / "KIVtransfer.g3log.20000101-000000.log";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // logger starts. The name follows the logger's own pattern, as a file from a previous run
    // would.
    std::ofstream(earlier) << "an earlier run\n";
    {
        VF_V3_Logger logger;
        // The trailing slash checks that a common folder given this way leads to the same logs
        // folder.
        logger.startLogging("KIVtransfer", folder.str() + "/");
        KIVLOG(INFO) << "second run";
    }
    EXPECT_EQ(kiv::test::filesIn(folder.path() / "logs").size(), 2u);
    // The earlier log must be neither overwritten nor appended to.
    EXPECT_EQ(kiv::test::readFile(earlier), "an earlier run\n");
}

TEST(LogFile, UnusableArgumentsOrFolderThrowLogFolderFailureAndLeaveNoFile)
{
    TempFolder folder;
    // A regular file in the middle of a path makes it impossible to create a folder below it.
    const auto blocker = folder.makeFile("blocker");
    struct Case {
        const char* what;
        std::string prefix;
        std::string commonFolder;
    };
    const std::vector<Case> cases = {
        {"empty common folder", "KIVtransfer", ""},
        {"empty prefix", "", folder.str()},
        {"folder below a regular file", "KIVtransfer", (blocker / "common").string()},
    };
    kiv::log::ScopedObserver observer;
    // A new logger for each case, so that one failed start cannot influence the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VF_V3_Logger logger;
        try {
            logger.startLogging(c.prefix, c.commonFolder);
            ADD_FAILURE() << "no LogFolderFailure";
        } catch (const VF_V3_Logger::LogFolderFailure& failure) {
            EXPECT_STREQ(failure.what(), "Failure in creating log folder");
        }
        // The program goes on without a log file.
        KIVLOG(INFO) << "still running";
    }
    // The empty-prefix case names a usable common folder, so this shows that it was refused
    // without leaving a logs folder behind.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "logs"));
    // One message per case, so three: observers still receive them after a failed start.
    EXPECT_EQ(observer.texts().size(), cases.size());
}

TEST(LogFile, MessagesFromManyThreadsAllLandInOrderPerThreadBeforeTheShutdownLine)
{
    constexpr int kThreads = 4;
    // More than the worker's queue holds, so log sites also wait for room.
    constexpr int kPerThread = 3000;
    TempFolder folder;
    {
        VF_V3_Logger logger;
        logger.startLogging("KIVtransfer", folder.str());
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([t] {
                for (int n = 0; n < kPerThread; ++n)
                    KIVLOG(INFO) << "thread " << t << " message " << n;
            });
        }
        // All threads finish before the logger's scope ends, so every message is logged while the
        // file is still open.
        for (auto& thread : threads)
            thread.join();
    }

    const auto lines = kiv::test::splitLines(kiv::test::readFile(onlyLogFile(folder.path() / "logs")));
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(std::regex_match(lines.back(), kShutdownLine)) << lines.back();
    const auto written = entries(lines);
    // 4 threads times 3000 messages: 12000 entries, none lost and none doubled.
    ASSERT_EQ(written.size(), static_cast<std::size_t>(kThreads * kPerThread));

    const std::regex entryText(R"(.*\tINFO\t  thread (\d+) message (\d+))");
    // The number expected next from each thread. Lines of different threads may interleave freely;
    // within one thread a gap, a repeat or a swap fails at the first wrong line.
    std::vector<int> next(kThreads, 0);
    for (const auto& line : written) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, entryText)) << line;
        const int thread = std::stoi(match[1]);
        ASSERT_EQ(std::stoi(match[2]), next.at(thread)) << "out of order: " << line;
        ++next[thread];
    }
}
