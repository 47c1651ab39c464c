/*
 * Summarises how long a recording's rises and sits took. canExport requires the rise and sit
 * post-analysis, which accumulate then fetches; it sorts the transition times into two lists and
 * reduces each to a count and three quartiles in a CapacityRow. writeRows prints that row together
 * with the recording's identity.
 */
#include "core/exports/ExportCapacity_SF.h"

#include "core/analysis/KivAnalyser.h"
#include "core/analysis/RiseSitTimesV2.h"
#include "core/exports/Quartiles.h"
#include "core/exports/isThreeAxisAccelerometer.h"
#include "core/exports/writtenRiseSits.h"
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
    // The section is tested first, so the analyser is not asked about other kinds of recording.
    return isThreeAxisAccelerometer(manager.getParser(handle).getDataSection()) &&
           manager.getAnalyser(handle).hasPostAnalysis(kRiseSitPostAnalysis);
}

void ExportCapacity_SF::accumulate(KivFileManager& manager, FileHandle handle, const std::wstring& rootFolder)
{
    // The cast to a reference throws std::bad_cast if the stored result is of another type, so the
    // key and this class have to stay paired.
    const auto& riseSits =
        dynamic_cast<const RiseSitTimesV2&>(manager.getAnalyser(handle).getPostAnalysis(kRiseSitPostAnalysis));
    CapacityRow row;
    row.identity = RecordingIdentity::of(manager.getParser(handle), rootFolder);
    // The rises and sits of the recording's rise and sit file, and how long they took.
    std::vector<float> riseSeconds;
    std::vector<float> sitSeconds;
    // Whatever is not kSit goes to the rises, so a further transition kind would be counted there.
    for (const TransitionV2* transition : writtenRiseSits(riseSits.getTransitions()))
        (transition->kind == TransitionV2::kSit ? sitSeconds : riseSeconds).push_back(transition->transitionTime);
    // The count is read before quartilesOf, because the list is moved into that call and its size
    // cannot be relied on afterwards.
    row.riseCount = static_cast<std::uint32_t>(riseSeconds.size());
    const Quartiles rises = quartilesOf(std::move(riseSeconds));
    row.riseLowerQuartile = rises.lower;
    row.riseMedian = rises.median;
    row.riseUpperQuartile = rises.upper;
    row.sitCount = static_cast<std::uint32_t>(sitSeconds.size());
    const Quartiles sits = quartilesOf(std::move(sitSeconds));
    row.sitLowerQuartile = sits.lower;
    row.sitMedian = sits.median;
    row.sitUpperQuartile = sits.upper;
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
