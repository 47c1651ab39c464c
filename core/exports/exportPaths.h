#pragma once
// The file names of the exports. Texts arrive in UTF-8 and enter the path as wide text.

#include <filesystem>
#include <string>

#include "core/parse/DateTime.h"

namespace kiv {

// folder/name-code-tag-fileTag.csv. The folder is used as it stands, so an empty one gives a
// path from the file-system root.
std::filesystem::path individualExportPath(const std::wstring& outputFolder, const std::string& recordingName,
                                           const std::string& analysisCode, const std::string& batchTag,
                                           const std::string& fileTag);

// A batch tag holding "PA" anywhere asks for one file per recording, rewritten on every run.
bool isPostAnalysisTag(const std::string& batchTag);

// Without "PA" in the tag: folder/word-YYYYMMDD-hhmmss-code-tag.csv, one file for the whole
// batch; with it: folder/name-code-tag-word.csv. An empty folder is the current one.
std::filesystem::path singleFileExportPath(const std::wstring& outputFolder, const std::string& nameWord,
                                           const std::string& batchTag, const std::string& recordingName,
                                           const std::string& analysisCode, const DateTime& batchStart);

}  // namespace kiv
