/*
 * Writes the validator's day records out with one row per counted day. accumulate copies each
 * record and adds the date and the recorded duration; writeRows later prints the rows without
 * needing the file manager. The template helpers write a posture table as one cell per face in
 * kFaceOrder, the order in which the title groups name the postures. Times are held in seconds and
 * written in hours.
 */
#include "core/exports/ExportDailyValidation_SF.h"

#include "core/exports/exportNameTables.h"
#include "core/parse/Utilities.h"
#include "core/ui/KivFileManager.h"

namespace kiv {

namespace {

// The file's posture order: upright, upside down, back, front, left, right.
constexpr auto kFaceOrder = DiceFaceTable<int>::kOrder;

// Expects a table in seconds; a face with 7200 comes out as 2.
template <typename T>
void writeHours(std::ostream& out, const DiceFaceTable<T>& table)
{
    for (int face : kFaceOrder)
        out << table[face] / 3600 << ";";
}

// For tables that are written as they stand: the epoch counts and the sums of differences.
template <typename T>
void writeCounts(std::ostream& out, const DiceFaceTable<T>& table)
{
    for (int face : kFaceOrder)
        out << table[face] << ";";
}

}  // namespace

bool ExportDailyValidation_SF::canExport(KivFileManager& manager, FileHandle handle)
{
    // The section kind alone decides. No finished analysis is asked for, because the figures come
    // from the validator and the analyser only supplies the start time.
    return manager.getParser(handle).getDataSection().kind == DATX_SECTION_ACCELEROMETER;
}

void ExportDailyValidation_SF::accumulate(KivFileManager& manager, FileHandle handle, const std::wstring& rootFolder)
{
    identity = RecordingIdentity::of(manager.getParser(handle), rootFolder);
    // Done before the loop, so identity and titles are set even when no day is counted.
    setColumnTitles();
    const ValidationAlgorithm& validation = manager.getValidator(handle).getAlgorithm();

    DateTime date = midnightAfterDays(manager.getAnalyser(handle).startDateTime, validation.firstCountedDay);
    // A validation that made no day records still names day 0 as first and last counted day.
    for (std::uint32_t d = validation.firstCountedDay; d <= validation.lastCountedDay && d < validation.days.size();
         ++d) {
        const DayDataCharacteristics& day = validation.days[d];
        DailyValidationRow row;
        row.date = date;
        // A day without a sample rate keeps the row's initial duration instead of dividing by
        // zero. Otherwise both end samples count: 0 to 719999 at 20 per second is 36000 seconds.
        if (day.sampleFrequency != 0)
            row.duration = (day.lastSample == 0 ? 0u : day.lastSample - day.firstSample + 1) / day.sampleFrequency;
        // The record is copied, so the row does not depend on the validator once accumulate
        // returns.
        row.day = day;
        rows.push_back(row);
        // Moves on with every d, whether or not the day is valid, so dates stay matched to
        // records.
        date.addSeconds(kSecondsPerDay);
    }
}

void ExportDailyValidation_SF::setColumnTitles()
{
    columnTitles.insert(
        columnTitles.end(),
        {"Serial Number",
         "File Code",
         "Download Identifier",
         "Day of Week",
         "Valid",
         "Inverted wear correction",
         "Alignment (%)",
         "Dominant Stepping Dice Face",
         "Dominant Sitting Dice Face",
         "Total Still Time (h)",
         "Duration (h)",
         "Data Errors (h)",
         ">1h Still Upright Time(h)",
         ">1h Still Upside Down Time(h)",
         ">1h Still Back Lying Time(h)",
         ">1h Still Front Lying Time(h)",
         ">1h Still Left Lying Time(h)",
         ">1h Still Right Lying Time(h)",
         "Upright Num Stepping",
         "Upside Down Num Stepping",
         "Back Num Stepping",
         "Front Num Stepping",
         "Left Num Stepping",
         "Right Num Stepping",
         "Upright Stepping AbsSumDiff",
         "Upside Down Stepping AbsSumDiff",
         "Back Stepping AbsSumDiff",
         "Front Stepping AbsSumDiff",
         "Left Stepping AbsSumDiff",
         "Right Stepping AbsSumDiff",
         "Upright Num Adjacent To Stepping",
         "Upside Down Num Adjacent To Stepping",
         "Back Num Adjacent To Stepping",
         "Front Num Adjacent To Stepping",
         "Left Num Adjacent To Stepping",
         "Right Num Adjacent To Stepping",
         "Upright Time(h)",
         "Upside Down Time(h)",
         "Back Lying Time(h)",
         "Front Lying Time(h)",
         "Left Lying Time(h)",
         "Right Lying Time(h)",
         "Upright AbsSumDiff",
         "Upside Down AbsSumDiff",
         "Back AbsSumDiff",
         "Front AbsSumDiff",
         "Left AbsSumDiff",
         "Right AbsSumDiff",
         "X Average Stepping Accel",
         "Y Average Stepping Accel",
         "Z Average Stepping Accel"});
}

void ExportDailyValidation_SF::writeRows(std::ostream& out)
{
    for (const DailyValidationRow& row : rows) {
        const DayDataCharacteristics& day = row.day;
        // Duration is divided by 3600.0 to keep part hours: 5400 seconds is written as 1.5.
        out << identity.serialNumber << ";" << identity.fileCode << ";" << identity.downloadIdentifier << ";"
            << weekdayName(row.date) << ";" << dayMonthYear(row.date) << ";" << (day.valid ? 1 : 0) << ";"
            << (day.invertedWearCorrected ? 1 : 0) << ";" << roundHalfAwayFromZero(day.alignment * 100) << ";"
            << day.dominantSteppingFace << ";" << day.dominantSittingFace << ";" << day.totalStillTime / 3600 << ";"
            << row.duration / 3600.0 << ";" << day.dataErrorTime / 3600 << ";";
        // These six calls follow the order of the title groups, from the long still times to the
        // last AbsSumDiff group, so a table moved here needs its titles moved too.
        writeHours(out, day.longStillTimePerFace);
        writeCounts(out, day.steppingEpochsPerFace);
        writeCounts(out, day.steppingAbsSumDiffPerFace);
        writeCounts(out, day.adjacentToSteppingEpochsPerFace);
        writeHours(out, day.timePerFace);
        writeCounts(out, day.absSumDiffPerFace);
        out << day.averageSteppingX << ";" << day.averageSteppingY << ";" << day.averageSteppingZ << "\n";
    }
}

}  // namespace kiv
