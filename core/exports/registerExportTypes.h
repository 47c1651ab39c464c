#pragma once
// Fills the export registry. Called once at start-up, before any file manager exists.

#include <string>
#include <vector>

namespace kiv {

void registerExportTypes();

// The keys registerExportTypes registers, in the order it registers them.
std::vector<std::string> exportTypeKeys();

}  // namespace kiv
