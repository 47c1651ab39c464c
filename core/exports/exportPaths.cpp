/*
 * Joins name parts with hyphens into the csv paths of the exports, converting the joined UTF-8
 * text to wide in one go. isPostAnalysisTag decides which of its two name forms
 * singleFileExportPath uses.
 */
#include "core/exports/exportPaths.h"

#include <cstdio>

#include "core/parse/Utilities.h"

namespace kiv {

std::filesystem::path individualExportPath(const std::wstring& outputFolder, const std::string& recordingName,
                                           const std::string& analysisCode, const std::string& batchTag,
                                           const std::string& fileTag)
{
    return outputFolder + L"/" + utf8ToWide(recordingName + "-" + analysisCode + "-" + batchTag + "-" + fileTag) +
           L".csv";
}

// A case-sensitive search: "XPAY" matches, "pa" does not.
bool isPostAnalysisTag(const std::string& batchTag) { return batchTag.find("PA") != std::string::npos; }

std::filesystem::path singleFileExportPath(const std::wstring& outputFolder, const std::string& nameWord,
                                           const std::string& batchTag, const std::string& recordingName,
                                           const std::string& analysisCode, const DateTime& batchStart)
{
    // Without "./" an empty folder would leave a leading slash, a path from the root.
    const std::wstring prefix = outputFolder.empty() ? std::wstring(L"./") : outputFolder + L"/";
    if (isPostAnalysisTag(batchTag))
        return prefix + utf8ToWide(recordingName + "-" + analysisCode + "-" + batchTag + "-" + nameWord) + L".csv";
    char stamp[64];
    // 2 March 2026, 09:05:07 gives "20260302-090507". The stamp is the batch's start, so
    // recordings with the same code and tag share one path.
    std::snprintf(stamp, sizeof stamp, "%d%02d%02d-%02d%02d%02d", batchStart.year, batchStart.month, batchStart.day,
                  batchStart.hour, batchStart.minute, batchStart.second);
    return prefix + utf8ToWide(nameWord + "-" + stamp + "-" + analysisCode + "-" + batchTag) + L".csv";
}

}  // namespace kiv
