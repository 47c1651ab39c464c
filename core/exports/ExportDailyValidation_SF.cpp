#include "core/exports/ExportDailyValidation_SF.h"

#include "core/exports/exportNameTables.h"
#include "core/parse/Utilities.h"
#include "core/ui/KivFileManager.h"

namespace kiv {

namespace {

constexpr std::int32_t kSecondsPerDay = 86'400;

// The file's posture order: upright, upside down, back, front, left, right.
constexpr auto kFaceOrder = DiceFaceTable<int>::kOrder;

template <typename T>
void writeHours(std::ostream& out, const DiceFaceTable<T>& table)
{
    for (int face : kFaceOrder)
        out << table[face] / 3600 << ";";
}

template <typename T>
void writeCounts(std::ostream& out, const DiceFaceTable<T>& table)
{
    for (int face : kFaceOrder)
        out << table[face] << ";";
}

}  // namespace

bool ExportDailyValidation_SF::canExport(KivFileManager& manager, FileHandle handle)
{
    return manager.getParser(handle).getDataSection().kind == DATX_SECTION_ACCELEROMETER;
}

void ExportDailyValidation_SF::accumulate(KivFileManager& manager, FileHandle handle, const std::wstring& rootFolder)
{
    identity = RecordingIdentity::of(manager.getParser(handle), rootFolder);
    setColumnTitles();
    const ValidationAlgorithm& validation = manager.getValidator(handle).getAlgorithm();

    DateTime date = manager.getAnalyser(handle).startDateTime;
    date.hour = date.minute = date.second = 0;
    date.addSeconds(static_cast<std::int32_t>(validation.firstCountedDay) * kSecondsPerDay);
    // A validation that made no day records still names day 0 as first and last counted day.
    for (std::uint32_t d = validation.firstCountedDay; d <= validation.lastCountedDay && d < validation.days.size();
         ++d) {
        const DayDataCharacteristics& day = validation.days[d];
        DailyValidationRow row;
        row.date = date;
        if (day.sampleFrequency != 0)
            row.duration = (day.lastSample == 0 ? 0u : day.lastSample - day.firstSample + 1) / day.sampleFrequency;
        row.valid = day.valid;
        row.inverted = day.invertedWearCorrected;
        row.dominantSteppingFace = static_cast<std::uint32_t>(day.dominantSteppingFace);
        row.dominantSittingFace = static_cast<std::uint32_t>(day.dominantSittingFace);
        row.alignment = day.alignment;
        row.totalStillTime = day.totalStillTime;
        row.dataErrors = day.dataErrorTime;
        row.time = day.timePerFace;
        row.longStillTime = day.longStillTimePerFace;
        row.steppingEpochs = day.steppingEpochsPerFace;
        row.adjacentEpochs = day.adjacentToSteppingEpochsPerFace;
        row.absSumDiff = day.absSumDiffPerFace;
        row.steppingAbsSumDiff = day.steppingAbsSumDiffPerFace;
        row.averageSteppingX = day.averageSteppingX;
        row.averageSteppingY = day.averageSteppingY;
        row.averageSteppingZ = day.averageSteppingZ;
        rows.push_back(row);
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
        out << identity.serialNumber << ";" << identity.fileCode << ";" << identity.downloadIdentifier << ";"
            << weekdayName(row.date) << ";" << dayMonthYear(row.date) << ";" << (row.valid ? 1 : 0) << ";"
            << (row.inverted ? 1 : 0) << ";" << roundHalfAwayFromZero(row.alignment * 100) << ";"
            << row.dominantSteppingFace << ";" << row.dominantSittingFace << ";" << row.totalStillTime / 3600 << ";"
            << row.duration / 3600.0 << ";" << row.dataErrors / 3600 << ";";
        writeHours(out, row.longStillTime);
        writeCounts(out, row.steppingEpochs);
        writeCounts(out, row.steppingAbsSumDiff);
        writeCounts(out, row.adjacentEpochs);
        writeHours(out, row.time);
        writeCounts(out, row.absSumDiff);
        out << row.averageSteppingX << ";" << row.averageSteppingY << ";" << row.averageSteppingZ << "\n";
    }
}

}  // namespace kiv
