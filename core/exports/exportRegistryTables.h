#pragma once
// What a front end shows beside the export keys: a description of each kind, and the
// post-analyses a kind needs on the recording's analyser. The batch processor reads neither.

#include <map>
#include <string>
#include <vector>

namespace kiv {

const std::map<std::string, std::string>& ExportRegistryDescriptions();
const std::map<std::string, std::vector<std::string>>& ExportRequiredPostAnalyses();

}  // namespace kiv
