/*
 * Builds a batch's shared file one recording at a time. An export object serves a single
 * recording, so the gathering happens on disk: each run accumulates its own rows and appends them
 * to what earlier runs left.
 */
#include "core/exports/KivExportSingleFile.h"

#include "core/exports/ExportFile.h"
#include "core/exports/exportPaths.h"
#include "core/ui/KivFileManager.h"

namespace kiv {

void KivExportSingleFile::run(KivFileManager& manager, FileHandle handle, const std::wstring& outputFolder,
                              const DateTime& batchStart, const std::string& batchTag, const ExportParameters&)
{
    if (!canExport(manager, handle))
        return;
    const DatxFileParser& parser = manager.getParser(handle);
    accumulate(manager, handle, manager.getRootFolder());
    writeOutput(outputFolder, parser.getName(), manager.getProcessingOptions().analysisCode, batchTag, batchStart);
}

std::filesystem::path KivExportSingleFile::buildOutputPath(const std::wstring& outputFolder, const std::string& batchTag,
                                                           const std::string& recordingName,
                                                           const std::string& analysisCode,
                                                           const DateTime& batchStart) const
{
    return singleFileExportPath(outputFolder, nameWord_, batchTag, recordingName, analysisCode, batchStart);
}

void KivExportSingleFile::writeOutput(const std::wstring& outputFolder, const std::string& recordingName,
                                      const std::string& analysisCode, const std::string& batchTag,
                                      const DateTime& batchStart)
{
    // Without rows nothing is opened, so a file already there stays as it is.
    if (!hasRows())
        return;
    const std::filesystem::path path = buildOutputPath(outputFolder, batchTag, recordingName, analysisCode, batchStart);
    std::error_code error;
    // The error-code overload does not throw; a failed lookup counts as no file, and the run then
    // starts a new one with titles.
    const bool existed = std::filesystem::exists(path, error) && !error;
    const bool postAnalysis = isPostAnalysisTag(batchTag);

    ExportFile file(path, existed && !postAnalysis);
    // Exactly the opposite of the append flag above. The two must change together, or an appended
    // file gets titles in its middle or a new one gets none.
    if (!existed || postAnalysis) {
        writeSeparatorLine(file.stream());
        writeColumnTitles(file.stream());
    }
    // Rows appended to an earlier run's file follow the separator line that run wrote.
    separator = ';';
    writeRows(file.stream());
    file.commit();
}

}  // namespace kiv
