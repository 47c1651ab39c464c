/*
 * Looks a status up with find, because at would throw for unlisted ones.
 */
#include "core/analysis/AnalysisCodeTables.h"

namespace kiv {

std::string analysisStatusToString(std::int32_t status)
{
    const auto found = AnalysisStatusTexts.find(status);
    return found == AnalysisStatusTexts.end() ? "Unknown" : found->second;
}

}  // namespace kiv
