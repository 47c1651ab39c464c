#pragma once
// Translations between four-letter algorithm codes, analysis keys and versions, and the texts
// of analysis statuses. Lookups with `at` raise std::out_of_range for a key a table lacks.

#include <cstdint>
#include <map>
#include <string>

namespace kiv {

inline const std::map<std::string, std::string> AlgorithmCodeNames{
    {"VANE", "ANALYSIS_VB_EQUIVALENT"},
    {"TEAL", "TEAL"},
    {"TEAN", "TEAN"},
    {"CREA", "CREA"},
    {"GHLA", "GHLA"},
    {"STAC", "STAC"},
    {"VALI", "ANALYSIS_VALI"},
};

inline const std::map<std::string, std::string> AlgorithmNameCodes = [] {
    std::map<std::string, std::string> reversed;
    for (const auto& [code, name] : AlgorithmCodeNames)
        reversed.emplace(name, code);
    return reversed;
}();

inline const std::map<std::string, std::string> AlgorithmCodeVersions{
    {"VALI", "1.0"},
    {"VANE", "1.0"},
    {"CREA", "1.2"},
    {"STAC", "1.0"},
};

inline const std::map<std::int32_t, std::string> AnalysisStatusTexts{
    {0, "no analysis"},
    {1, "analysis ok"},
    {2, "analysis data mismatch"},
};

// "Unknown" for a status the table lacks.
std::string analysisStatusToString(std::int32_t status);

}  // namespace kiv
