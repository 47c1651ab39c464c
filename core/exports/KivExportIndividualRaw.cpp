/*
 * Streams an export's rows to disk instead of collecting them. The order matters: prepare runs
 * before the file is opened, so an exception there creates none, and the separator line precedes
 * the titles and rows, which rely on ";".
 */
#include "core/exports/KivExportIndividualRaw.h"

#include "core/exports/ExportFile.h"
#include "core/exports/exportPaths.h"
#include "core/ui/KivFileManager.h"

namespace kiv {

void KivExportIndividualRaw::run(KivFileManager& manager, FileHandle handle, const std::wstring& outputFolder,
                                 const DateTime&, const std::string& batchTag, const ExportParameters&)
{
    if (!canExport(manager, handle))
        return;
    prepare(manager, handle);
    const std::string& name = manager.getParser(handle).getName();
    ExportFile file(individualExportPath(outputFolder, name, manager.getProcessingOptions().analysisCode, batchTag, fileTag),
                    false);
    writeSeparatorLine(file.stream());
    writeColumnTitles(file.stream());
    writeRawRows(file.stream(), manager, handle);
    file.commit();
}

}  // namespace kiv
