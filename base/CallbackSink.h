#pragma once
// An spdlog sink that turns each message back into our LogMessage and hands it to one
// receiving function. Only the worker's single thread calls it, hence no mutex.

#include <functional>

#include <spdlog/details/null_mutex.h>
#include <spdlog/sinks/base_sink.h>

#include "base/Log.h"

namespace kiv::log {

class CallbackSink final : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
public:
    using Receiver = std::function<void(LogMessage)>;
    explicit CallbackSink(Receiver receive);

    static spdlog::level::level_enum toSpdlogLevel(Level level);
    static Level fromSpdlogLevel(spdlog::level::level_enum level);

protected:
    void sink_it_(const spdlog::details::log_msg& message) override;
    void flush_() override {}

private:
    Receiver receive_;
};

}  // namespace kiv::log
