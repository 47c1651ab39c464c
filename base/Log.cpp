/*
 * Carries a log statement from capture to delivery. A LogCapture notes time and place when built,
 * and its destructor sends the streamed text to dispatch, which serves the registered observers
 * before the worker. Observers register by address under one global mutex and guard their own
 * messages with a second; dispatch takes the global one first, then the observer's.
 */
#include "base/Log.h"

#include <algorithm>

#include "base/LogWorker.h"

namespace kiv::log {

namespace {
std::mutex g_observersMutex;
std::vector<ScopedObserver*>& observers()
{
    // Built on first use, so a static observer in another source file can register before this
    // file's own globals would be ready.
    static std::vector<ScopedObserver*> list;
    return list;
}
}  // namespace

const char* levelName(Level level)
{
    return level == Level::WARNING ? "WARNING" : "INFO";
}

void dispatch(LogMessage message)
{
    {
        // Held for the whole loop: an observer's destructor has to wait here, so no pointer in the
        // list dangles while receive runs.
        std::lock_guard lock(g_observersMutex);
        for (ScopedObserver* observer : observers())
            observer->receive(message);
    }
    // Outside the lock, because queueing can block when the worker falls behind.
    detail::deliverToWorker(std::move(message));
}

LogCapture::LogCapture(Level level, const char* file, int line, const char* function)
{
    message_.time = std::chrono::system_clock::now();
    message_.level = level;
    message_.file = file;
    message_.line = line;
    message_.function = function;
}

LogCapture::~LogCapture()
{
    message_.text = stream_.str();
    dispatch(std::move(message_));
}

ScopedObserver::ScopedObserver()
{
    std::lock_guard lock(g_observersMutex);
    observers().push_back(this);
}

ScopedObserver::~ScopedObserver()
{
    std::lock_guard lock(g_observersMutex);
    auto& list = observers();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void ScopedObserver::receive(const LogMessage& message)
{
    std::lock_guard lock(mutex_);
    messages_.push_back(message);
}

std::vector<LogMessage> ScopedObserver::messages() const
{
    std::lock_guard lock(mutex_);
    return messages_;
}

std::vector<std::string> ScopedObserver::texts() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    out.reserve(messages_.size());
    for (const auto& m : messages_)
        out.push_back(m.text);
    return out;
}

bool ScopedObserver::contains(std::string_view text) const
{
    std::lock_guard lock(mutex_);
    return std::any_of(messages_.begin(), messages_.end(),
                       [&](const LogMessage& m) { return m.text.find(text) != std::string::npos; });
}

bool ScopedObserver::contains(Level level, std::string_view text) const
{
    std::lock_guard lock(mutex_);
    return std::any_of(messages_.begin(), messages_.end(), [&](const LogMessage& m) {
        return m.level == level && m.text.find(text) != std::string::npos;
    });
}

void ScopedObserver::clear()
{
    std::lock_guard lock(mutex_);
    messages_.clear();
}

}  // namespace kiv::log
