#pragma once
// The one place that knows which data section belongs to which device code.

#include "core/parse/DatxDataSection.h"

#include <memory>

namespace kiv {

// A new, empty section for a recording of `deviceCode` (-1: unknown).
std::unique_ptr<DatxDataSection> createDataSection(int deviceCode);

}  // namespace kiv
