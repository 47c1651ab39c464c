/*
 * Collects one row per whole night of a recording and writes it as a semicolon-separated line.
 * accumulate takes the identity and titles first, then turns the night bounds from samples into
 * clock times and pairs each night with a validation day. writeRows puts the identity in front of
 * each row. Since identity holds only the recording accumulated last, its rows have to be written
 * and removed before the next one is accumulated.
 */
#include "core/exports/ExportTimeInBedPerDay_SF.h"

#include <iomanip>
#include <sstream>

#include "core/exports/ExportDailySummaries_SF.h"
#include "core/exports/exportNameTables.h"
#include "core/ui/KivFileManager.h"

namespace kiv {

namespace {

// Works on its own copy, so the caller's time is unchanged. The offset must fit 32 signed bits,
// about 68 years either way.
DateTime offsetBy(DateTime time, std::int64_t seconds)
{
    time.addSeconds(static_cast<std::int32_t>(seconds));
    return time;
}

// "22:05:3", "7:00:0": only the minute is zero-filled.
std::string clockTime(const DateTime& time)
{
    std::ostringstream text;
    text << time.hour << ":" << std::setw(2) << std::setfill('0') << time.minute << ":" << time.second;
    return text.str();
}

}  // namespace

bool ExportTimeInBedPerDay_SF::canExport(KivFileManager& manager, FileHandle handle)
{
    return ExportDailySummaries_SF::summaryCanExport(manager, handle);
}

void ExportTimeInBedPerDay_SF::accumulate(KivFileManager& manager, FileHandle handle, const std::wstring& rootFolder)
{
    identity = RecordingIdentity::of(manager.getParser(handle), rootFolder);
    setColumnTitles();
    const KivAnalyser& analyser = manager.getAnalyser(handle);
    const ValidationAlgorithm& validation = manager.getValidator(handle).getAlgorithm();
    const std::uint32_t f = analyser.getSampleFrequency();
    // Guards the divisions by f below. Identity and titles are already set, so such a recording
    // merely adds no rows.
    if (f == 0)
        return;

    DateTime date = midnightAfterDays(analyser.startDateTime, validation.firstCountedDay);
    const auto& nights = analyser.timeInBed.days;
    for (std::size_t k = 0; k < nights.size(); ++k) {
        const TibDay& night = nights[k];
        // Skipped before date moves on: after a partial first night, the night at index 1 still
        // gets the first counted day as its waking date. The index does count the partial night,
        // so its validity comes from days[1].
        if (night.partialDay)
            continue;
        TimeInBedRow row;
        row.wakingDate = date;
        // The night is matched to the validation day of the same index; a night beyond the
        // validation's days reads as not valid.
        row.valid = k < validation.days.size() && validation.days[k].valid;
        row.hasTime = night.userDefined;
        row.start = offsetBy(analyser.startDateTime, night.userFirst / f);
        row.end = offsetBy(analyser.startDateTime, night.userLast / f);
        // Both end seconds count. With f = 10, samples 100 to 36099 are seconds 10 to 3609, so
        // 3609 - 10 + 1 = 3600 s, written as 1.00 h.
        row.duration = static_cast<double>(night.userLast / f) - static_cast<double>(night.userFirst / f) + 1.0;
        rows.push_back(row);
        date.addSeconds(kSecondsPerDay);
    }
}

void ExportTimeInBedPerDay_SF::setColumnTitles()
{
    // The order must match the cells in writeRows.
    columnTitles.insert(columnTitles.end(),
                        {"Folder", "Filename", "Serial Number", "File Code", "Download Identifier",
                         "Waking Day Before TIB", "Waking Day After TIB", "Week Days", "Valid Day", "TIB Start Date",
                         "TIB Start Time", "TIB End Date", "TIB End Time", "TIB duration (h)"});
}

void ExportTimeInBedPerDay_SF::writeRows(std::ostream& out)
{
    for (const TimeInBedRow& row : rows) {
        const DateTime before = offsetBy(row.wakingDate, -kSecondsPerDay);
        out << identity.folder << ";" << identity.fileName << ";" << identity.serialNumber << ";" << identity.fileCode
            << ";" << identity.downloadIdentifier << ";" << dayMonthYear(before) << ";" << dayMonthYear(row.wakingDate)
            << ";" << weekdayName(before) << "/" << weekdayName(row.wakingDate) << ";" << (row.valid ? 1 : 0) << ";";
        // Either branch fills the last five columns, so the lines keep 14 cells.
        if (row.hasTime)
            out << dayMonthYear(row.start) << ";" << clockTime(row.start) << ";" << dayMonthYear(row.end) << ";"
                << clockTime(row.end) << ";" << std::fixed << std::setprecision(2) << row.duration / 3600 << "\n";
        else
            out << "N/A;N/A;N/A;N/A;N/A\n";
    }
}

}  // namespace kiv
