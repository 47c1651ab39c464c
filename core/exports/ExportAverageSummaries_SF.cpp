/*
 * Reduces one recording to a single row of per-day means. accumulate lets a temporary daily export
 * compute the day rows, sums the valid ones and divides by their number; writeRows later prints
 * the result. The column flags are taken over from the daily export, so titles and cells are
 * chosen by the same settings.
 */
#include "core/exports/ExportAverageSummaries_SF.h"

#include "core/exports/ExportDailySummaries_SF.h"
#include "core/parse/Utilities.h"
#include "core/ui/KivFileManager.h"

namespace kiv {

bool ExportAverageSummaries_SF::canExport(KivFileManager& manager, FileHandle handle)
{
    return ExportDailySummaries_SF::summaryCanExport(manager, handle);
}

void ExportAverageSummaries_SF::accumulate(KivFileManager& manager, FileHandle handle, const std::wstring& rootFolder)
{
    ExportDailySummaries_SF daily("");
    daily.accumulate(manager, handle, rootFolder);
    lyingColumns = daily.lyingColumns;
    cyclingColumns = daily.cyclingColumns;
    deviceEventColumns = daily.deviceEventColumns;
    // The titles depend on deviceEventColumns, so the flags are copied first. Each call appends a
    // full set of titles.
    setColumnTitles();

    AverageSummariesRow row;
    row.identity = daily.identity;
    for (const DailySummariesRow& day : daily.rows) {
        if (!day.valid)
            continue;
        ++row.validDays;
        // A day number of 5 or more goes to the weekend and a lower one to the week, so the two
        // counts add up to validDays.
        if (day.date.dayOfWeek() >= 5)
            ++row.weekendDays;
        else
            ++row.weekDays;
        if (day.inverted)
            ++row.invertedDays;
        row.alignment += day.alignment;
        row.means.add(day.figures);
    }
    // Without valid days the division is skipped, but the row is still added, so the recording
    // keeps its line.
    if (row.validDays > 0) {
        row.alignment /= row.validDays;
        row.means.divideBy(row.validDays);
    }
    rows.push_back(row);
}

void ExportAverageSummaries_SF::setColumnTitles()
{
    columnTitles.insert(columnTitles.end(),
                        {"Folder", "Filename", "Serial Number", "File Code", "Download Identifier", "Num Valid Days",
                         "Week Days", "Weekend Days", "Inverted wear corrected days", "Alignment (%)"});
    SummaryFigures::appendColumnTitles(columnTitles, deviceEventColumns);
}

void ExportAverageSummaries_SF::writeRows(std::ostream& out)
{
    if (rows.size() != 1)
        return;
    const AverageSummariesRow& row = rows.front();
    const RecordingIdentity& id = row.identity;
    out << id.folder << ";" << id.fileName << ";" << id.serialNumber << ";" << id.fileCode << ";"
        << id.downloadIdentifier << ";" << row.validDays << ";" << row.weekDays << ";" << row.weekendDays << ";"
        << row.invertedDays << ";" << roundHalfAwayFromZero(row.alignment * 100) << ";";
    row.means.write(out, lyingColumns, cyclingColumns, deviceEventColumns);
    out << "\n";
}

}  // namespace kiv
