#pragma once
// Fills the export registry. Called once at start-up, before any file manager exists.

namespace kiv {

void registerExportTypes();

}  // namespace kiv
