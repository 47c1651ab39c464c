#pragma once
// The data section of a device code, as the table of logger models names it.

#include "core/parse/DatxDataSection.h"

#include <memory>

namespace kiv {

// A new, empty section for a recording of `deviceCode` (-1: unknown).
std::unique_ptr<DatxDataSection> createDataSection(int deviceCode);

}  // namespace kiv
