/*
 * Drives an export for one recording through a fixed sequence: check, configuration, row building,
 * file. Since the rows are complete before the file is opened, an exception while building them
 * leaves this recording's file unopened.
 */
#include "core/exports/KivExportIndividual.h"

#include "core/exports/ExportFile.h"
#include "core/exports/exportPaths.h"
#include "core/ui/KivFileManager.h"

namespace kiv {

void KivExportIndividual::run(KivFileManager& manager, FileHandle handle, const std::wstring& outputFolder,
                              const DateTime&, const std::string& batchTag, const ExportParameters& parameters)
{
    if (!canExport(manager, handle))
        return;
    const DatxFileParser& parser = manager.getParser(handle);
    // Comes before generateRows so that an override's settings can shape the rows.
    configure(parameters);
    generateRows(manager, handle);
    writeFile(outputFolder, parser.getName(), manager.getProcessingOptions().analysisCode, batchTag);
}

void KivExportIndividual::configure(const ExportParameters&) {}

void KivExportIndividual::writeFile(const std::wstring& outputFolder, const std::string& recordingName,
                                    const std::string& analysisCode, const std::string& batchTag)
{
    if (!hasRows())
        return;
    ExportFile file(individualExportPath(outputFolder, recordingName, analysisCode, batchTag, fileTag), false);
    if (writesSeparatorLine)
        writeSeparatorLine(file.stream());
    // Joined with ";" after a separator line, otherwise with the separator the export already had.
    writeColumnTitles(file.stream());
    writeRows(file.stream());
    file.commit();
}

}  // namespace kiv
