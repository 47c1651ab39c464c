#pragma once
// The log worker: one thread of its own that takes every message from a queue and hands
// it to the sinks, so that log sites on any thread never touch a file themselves.
// It is spdlog's thread pool and async logger underneath; the sinks see our own LogMessage.

#include <memory>
#include <utility>

#include "base/CallbackSink.h"
#include "base/Log.h"

namespace spdlog {
class async_logger;
namespace details {
class thread_pool;
}
}  // namespace spdlog

namespace kiv::log {

class LogWorker {
public:
    static std::unique_ptr<LogWorker> createLogWorker();

    // Delivers what is queued, then destroys the sinks on the calling thread.
    ~LogWorker();
    LogWorker(const LogWorker&) = delete;
    LogWorker& operator=(const LogWorker&) = delete;

    // The worker owns the sink from here on and calls `receive` on it for one message at a time,
    // always on the worker's thread. Add sinks before initializeLogging.
    template <typename Sink>
    void addSink(std::unique_ptr<Sink> sink, void (Sink::*receive)(LogMessage))
    {
        std::shared_ptr<Sink> owned = std::move(sink);
        addCallbackSink(std::make_shared<CallbackSink>(
            [owned, receive](LogMessage message) { ((*owned).*receive)(std::move(message)); }));
    }

    void enqueue(const LogMessage& message);

private:
    LogWorker();
    void addCallbackSink(std::shared_ptr<CallbackSink> sink);

    std::shared_ptr<spdlog::details::thread_pool> pool_;
    std::shared_ptr<spdlog::async_logger> logger_;
};

// From here on every dispatched message is queued to `worker` as well. Destroying the worker
// ends that; messages logged afterwards reach the observers only.
void initializeLogging(LogWorker* worker);

namespace detail {
// Queues the message for the running worker; does nothing when none runs.
void deliverToWorker(LogMessage message);
}  // namespace detail

}  // namespace kiv::log
