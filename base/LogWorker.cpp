#include "base/LogWorker.h"

namespace kiv::log::detail {
void deliverToWorker(LogMessage) {}
}  // namespace kiv::log::detail
