#pragma once
// Fills the post-analysis registry. Called once at start-up, before any file manager exists.

namespace kiv {

void registerPostAnalysisTypes();

}  // namespace kiv
