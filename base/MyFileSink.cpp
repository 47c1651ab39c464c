/*
 * Creates and writes the log file of a run. The constructor cleans and checks the prefix, builds
 * the name, opens the file in the requested folder or else the current one, and writes the header.
 * fileWrite then appends a line per message, and the destructor adds the closing line. All of them
 * share outFile_, which is null when neither location could be opened; writing then quietly does
 * nothing. Problems with the file itself go to stderr, not to the log.
 */
#include "base/MyFileSink.h"

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string_view>

#include <fmt/format.h>

namespace kiv {

namespace {
// Backslash and dot are missing here because cleanPrefix strips them before the constructor
// checks.
constexpr std::string_view kIllegalPrefixCharacters = "/,|<>:#$%{}[]'^!?+*\" ";
constexpr std::string_view kCleanedAwayCharacters = "/\\.:";
constexpr const char* kFileNameTimeFormat = "%Y%m%d-%H%M%S";
constexpr const char* kHeaderTimeFormat = "%a %b %d %H:%M:%S %Y";
constexpr const char* kHeaderIntro = "g3log created log at: ";
constexpr const char* kHeaderFormatLine = "LOG format: [YYYY/MM/DD hh:mm:ss uuu*] message\n\n\n";
constexpr const char* kShutdownIntro = "g3log g3MyFileSink shutdown at: ";
constexpr const char* kFileExtension = ".log";
constexpr long long kMicrosPerSecond = 1'000'000;

std::tm localTime(std::chrono::system_clock::time_point when)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    // localtime_r fills the caller's struct, whereas localtime would use a buffer shared between
    // threads.
    localtime_r(&seconds, &local);
    return local;
}

// strftime-style text in the C locale, so names of days and months do not follow the user's.
std::string formatLocal(std::chrono::system_clock::time_point when, const char* format)
{
    const std::tm local = localTime(when);
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::put_time(&local, format);
    return out.str();
}

// The "%f6" field: the microseconds within the second.
long long microsOfSecond(std::chrono::system_clock::time_point when)
{
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch()).count();
    // The remainder is negative for times before 1970; adding a second and reducing again keeps it
    // in 0 to 999999, so -1 becomes 999999.
    return ((micros % kMicrosPerSecond) + kMicrosPerSecond) % kMicrosPerSecond;
}

// "%H:%M:%S %f6"
std::string clockTimeWithMicros(std::chrono::system_clock::time_point when)
{
    const std::tm t = localTime(when);
    return fmt::format("{:02}:{:02}:{:02} {:06}", t.tm_hour, t.tm_min, t.tm_sec, microsOfSecond(when));
}

// "%Y/%m/%d %H:%M:%S %f6"
std::string lineTimeStamp(std::chrono::system_clock::time_point when)
{
    const std::tm t = localTime(when);
    // tm_year counts from 1900 and tm_mon from 0: 126 and 2 print as 2026/03.
    return fmt::format("{:04}/{:02}/{:02} {}", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                       clockTimeWithMicros(when));
}

std::string streamStateText(const std::ios& stream)
{
    std::string state;
    if (stream.bad())
        state += "badbit ";
    if (stream.fail())
        state += "failbit ";
    if (stream.eof())
        state += "eofbit ";
    // Cuts the trailing space. fail() is also true for a bad stream, so badbit comes out as
    // "badbit failbit".
    return state.empty() ? "goodbit" : state.substr(0, state.size() - 1);
}
}  // namespace

MyFileSink::MyFileSink(const std::string& prefix, const std::string& logDirectory,
                       const std::string& loggerId)
    : logPrefixBackup_(cleanPrefix(prefix))
{
    // An illegal character left after cleaning empties the prefix, which makes the second check
    // fail and abort. "my run#1" is cleaned to "myrun#1", rejected for the '#', cleared, and then
    // rejected as empty; the final message shows the prefix as the caller passed it.
    if (!isValidPrefix(logPrefixBackup_))
        logPrefixBackup_.clear();
    if (!isValidPrefix(logPrefixBackup_)) {
        std::cerr << "g3log: forced abort due to illegal log prefix [" << prefix << "]" << std::endl;
        std::abort();
    }

    // One instant serves both file name and header, so the two agree.
    const auto now = std::chrono::system_clock::now();
    const std::string fileName = createLogFileName(logPrefixBackup_, loggerId, now);
    logFileWithPath_ = pathSanityFix(logDirectory, fileName);
    openLogFile(logFileWithPath_);
    if (!outFile_) {
        std::cerr << "Cannot write log file to location, attempting current directory" << std::endl;
        logFileWithPath_ = "./" + fileName;
        openLogFile(logFileWithPath_);
    }
    addLogFileHeader(now);
}

MyFileSink::~MyFileSink()
{
    if (!outFile_)
        return;
    *outFile_ << kShutdownIntro << clockTimeWithMicros(std::chrono::system_clock::now()) << '\n';
    outFile_->flush();
    outFile_->close();
}

void MyFileSink::fileWrite(log::LogMessage message)
{
    if (!outFile_)
        return;
    *outFile_ << lineTimeStamp(message.time) << '\t' << log::levelName(message.level) << "\t  "
              << message.text << '\n';
    // Flushed per line, so lines already written survive a crash of the process.
    outFile_->flush();
}

std::string MyFileSink::cleanPrefix(const std::string& prefix)
{
    std::string cleaned;
    for (const char c : prefix) {
        // isspace is undefined for negative values, which a plain char can hold for non-ASCII
        // bytes.
        if (std::isspace(static_cast<unsigned char>(c)) != 0)
            continue;
        if (kCleanedAwayCharacters.find(c) != std::string_view::npos)
            continue;
        cleaned += c;
    }
    return cleaned;
}

bool MyFileSink::isValidPrefix(const std::string& prefix)
{
    if (prefix.empty()) {
        std::cerr << "Empty filename prefix is not allowed" << std::endl;
        return false;
    }
    const auto illegal = prefix.find_first_of(kIllegalPrefixCharacters);
    if (illegal != std::string::npos) {
        std::cerr << "Illegal character [" << prefix[illegal] << "] in logname prefix: [" << prefix
                  << "]" << std::endl;
        return false;
    }
    return true;
}

// Prefix "run", id "g3log" and 9 March 2026, 08:00:00 local time give
// "run.g3log.20260309-080000.log"; an empty id drops its part together with the dot.
std::string MyFileSink::createLogFileName(const std::string& prefix, const std::string& loggerId,
                                          std::chrono::system_clock::time_point when)
{
    std::string name = prefix + ".";
    if (!loggerId.empty())
        name += loggerId + ".";
    return name + formatLocal(when, kFileNameTimeFormat) + kFileExtension;
}

std::string MyFileSink::pathSanityFix(std::string directory, const std::string& fileName)
{
    for (char& c : directory) {
        if (c == '\\')
            c = '/';
    }
    // Trailing slashes and spaces go before one slash is put back: "data\logs// " ends as
    // "data/logs/". An empty directory stays empty, leaving a bare file name relative to the
    // current directory.
    while (!directory.empty() && (directory.back() == '/' || directory.back() == ' '))
        directory.pop_back();
    if (!directory.empty())
        directory += '/';
    return directory + fileName;
}

void MyFileSink::openLogFile(const std::string& path)
{
    // Opened in a local first and moved to outFile_ only on success, so a non-null outFile_ means
    // the file was opened.
    auto file = std::make_unique<std::ofstream>(path, std::ios::out | std::ios::trunc);
    if (!file->is_open()) {
        std::cerr << "Cannot open log file [" << path << "], stream state: " << streamStateText(*file)
                  << std::endl;
        file->close();
        return;
    }
    outFile_ = std::move(file);
}

void MyFileSink::addLogFileHeader(std::chrono::system_clock::time_point now)
{
    if (!outFile_)
        return;
    *outFile_ << kHeaderIntro << formatLocal(now, kHeaderTimeFormat)
              << '\n'
              << kHeaderFormatLine;
    outFile_->flush();
}

}  // namespace kiv
