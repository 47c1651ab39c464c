#include "core/exports/ExportCapacity_SF.h"

#include "core/exports/isThreeAxisAccelerometer.h"
#include "core/ui/KivFileManager.h"

namespace kiv {

ExportCapacity_SF::ExportCapacity_SF(std::string key) : KivExportSingleFile(std::move(key), "Capacity")
{
    columnTitles = {"Folder",          "Filename",       "Serial Number",       "File Code",
                    "Download Identifier", "Num Rises",  "Rise LQ Time(s)",     "Rise Median Time(s)",
                    "Rise UQ Time(s)", "Num Sits",       "Sit LQ Time(s)",      "Sit Median Time(s)",
                    "Sit UQ Time(s)"};
}

bool ExportCapacity_SF::canExport(KivFileManager& manager, FileHandle handle)
{
    return isThreeAxisAccelerometer(manager.getParser(handle).getDataSection()) &&
           manager.getAnalyser(handle).hasPostAnalysis(kRiseSitPostAnalysis);
}

void ExportCapacity_SF::accumulate(KivFileManager& manager, FileHandle handle, const std::wstring& rootFolder)
{
    // The figures are not taken from the post-analysis yet, but a recording without it has none
    // to give.
    manager.getAnalyser(handle).getPostAnalysis(kRiseSitPostAnalysis);
    CapacityRow row;
    row.identity = RecordingIdentity::of(manager.getParser(handle), rootFolder);
    rows.push_back(row);
}

void ExportCapacity_SF::writeRows(std::ostream& out)
{
    if (rows.size() != 1)
        return;
    const CapacityRow& row = rows.front();
    const RecordingIdentity& id = row.identity;
    out << id.folder << separator << id.fileName << separator << id.serialNumber << separator << id.fileCode
        << separator << id.downloadIdentifier << separator << row.riseCount << separator << row.riseLowerQuartile
        << separator << row.riseMedian << separator << row.riseUpperQuartile << separator << row.sitCount << separator
        << row.sitLowerQuartile << separator << row.sitMedian << separator << row.sitUpperQuartile << "\n";
}

}  // namespace kiv
