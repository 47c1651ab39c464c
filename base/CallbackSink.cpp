/*
 * Translates between spdlog's records and LogMessage: a level goes out as warn or info and is
 * mapped back on arrival, and the rebuilt message is moved into the receiver.
 */
#include "base/CallbackSink.h"

namespace kiv::log {

CallbackSink::CallbackSink(Receiver receive) : receive_(std::move(receive)) {}

spdlog::level::level_enum CallbackSink::toSpdlogLevel(Level level)
{
    return level == Level::WARNING ? spdlog::level::warn : spdlog::level::info;
}

Level CallbackSink::fromSpdlogLevel(spdlog::level::level_enum level)
{
    // Anything but warn comes back as INFO, so even spdlog's err would arrive as INFO.
    return level == spdlog::level::warn ? Level::WARNING : Level::INFO;
}

void CallbackSink::sink_it_(const spdlog::details::log_msg& message)
{
    LogMessage ours;
    ours.time = message.time;
    ours.level = fromSpdlogLevel(message.level);
    // Both point at string literals of the log site (__FILE__, __func__), so they outlive the queue.
    ours.file = message.source.filename != nullptr ? message.source.filename : "";
    ours.line = message.source.line;
    ours.function = message.source.funcname != nullptr ? message.source.funcname : "";
    // The payload is a view without a terminating zero, hence the explicit size.
    ours.text.assign(message.payload.data(), message.payload.size());
    receive_(std::move(ours));
}

}  // namespace kiv::log
