#pragma once
// The log worker: owns the file sink and writes messages on its own thread.
// (Filled in by the log-file work; until a worker runs, messages go to observers only.)

#include "base/Log.h"

namespace kiv::log::detail {
// Queues the message for the running worker; does nothing when none runs.
void deliverToWorker(LogMessage message);
}  // namespace kiv::log::detail
