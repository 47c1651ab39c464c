#include "base/LogWorker.h"

#include <shared_mutex>

#include <spdlog/async_logger.h>
#include <spdlog/details/thread_pool.h>

namespace kiv::log {

namespace {
// Producers block rather than drop when the worker falls behind: no log line is lost.
constexpr std::size_t kQueueSlots = 4096;
constexpr std::size_t kWorkerThreads = 1;  // one thread keeps the file in the order of the queue

// Held shared while a message is queued, exclusively while the active worker changes,
// so a worker is never torn down under a log site that is still queueing to it.
std::shared_mutex g_activeMutex;
LogWorker* g_active = nullptr;
}  // namespace

std::unique_ptr<LogWorker> LogWorker::createLogWorker()
{
    return std::unique_ptr<LogWorker>(new LogWorker());
}

LogWorker::LogWorker()
    : pool_(std::make_shared<spdlog::details::thread_pool>(kQueueSlots, kWorkerThreads)),
      logger_(std::make_shared<spdlog::async_logger>("kiv", spdlog::sinks_init_list{}, pool_,
                                                     spdlog::async_overflow_policy::block))
{
    logger_->set_level(spdlog::level::trace);
}

LogWorker::~LogWorker()
{
    {
        std::unique_lock lock(g_activeMutex);
        if (g_active == this)
            g_active = nullptr;
    }
    // The pool's destructor works through everything queued before it joins its thread.
    pool_.reset();
    // Last owner of the logger (queued messages held it too): the sinks die here, on this thread.
    logger_.reset();
}

void LogWorker::addCallbackSink(std::shared_ptr<CallbackSink> sink)
{
    logger_->sinks().push_back(std::move(sink));
}

void LogWorker::enqueue(const LogMessage& message)
{
    logger_->log(message.time, spdlog::source_loc{message.file, message.line, message.function},
                 CallbackSink::toSpdlogLevel(message.level), message.text);
}

void initializeLogging(LogWorker* worker)
{
    std::unique_lock lock(g_activeMutex);
    g_active = worker;
}

namespace detail {
void deliverToWorker(LogMessage message)
{
    std::shared_lock lock(g_activeMutex);
    if (g_active != nullptr)
        g_active->enqueue(message);
}
}  // namespace detail

}  // namespace kiv::log
