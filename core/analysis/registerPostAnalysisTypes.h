#pragma once
// Fills the post-analysis registry. Called once at start-up, before any file manager exists.

#include <string>
#include <vector>

namespace kiv {

void registerPostAnalysisTypes();

// The keys registerPostAnalysisTypes registers, in the order it registers them.
std::vector<std::string> postAnalysisTypeKeys();

}  // namespace kiv
