#pragma once
// The program's one logging layer. Every log site goes through KIVLOG(INFO) or
// KIVLOG(WARNING); the message is captured with its source file, line and function
// and handed to the log worker (see LogWorker.h), which writes it on its own thread.
//
//   KIVLOG(INFO) << "Opened file: " << path;
//
// Before logging is started messages reach only the observers (tests use those).

#include <chrono>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::log {

enum class Level { INFO, WARNING };

// The level word as it stands in a log line: "INFO" or "WARNING".
const char* levelName(Level level);

struct LogMessage {
    std::chrono::system_clock::time_point time;
    Level level = Level::INFO;
    const char* file = "";
    int line = 0;
    const char* function = "";
    std::string text;
};

// Hands a finished message to the running worker (if any) and to every observer.
void dispatch(LogMessage message);

// One log statement: collects the streamed text and dispatches it when it goes out of scope.
class LogCapture {
public:
    LogCapture(Level level, const char* file, int line, const char* function);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    std::ostringstream& stream() { return stream_; }

private:
    LogMessage message_;
    std::ostringstream stream_;
};

// Sees every message dispatched while it lives, synchronously on the logging thread.
// Meant for tests that check which lines a piece of code logs.
class ScopedObserver {
public:
    ScopedObserver();
    ~ScopedObserver();
    ScopedObserver(const ScopedObserver&) = delete;
    ScopedObserver& operator=(const ScopedObserver&) = delete;

    std::vector<LogMessage> messages() const;
    std::vector<std::string> texts() const;
    // True when some message of that level holds `text` as a substring.
    bool contains(std::string_view text) const;
    bool contains(Level level, std::string_view text) const;
    void clear();

private:
    friend void dispatch(LogMessage message);
    void receive(const LogMessage& message);
    mutable std::mutex mutex_;
    std::vector<LogMessage> messages_;
};

}  // namespace kiv::log

#define KIVLOG(level) \
    ::kiv::log::LogCapture(::kiv::log::Level::level, __FILE__, __LINE__, __func__).stream()
