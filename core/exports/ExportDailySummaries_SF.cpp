/*
 * Builds one row per counted day from two sources: the validator says which days count, where they
 * start and end and whether they are valid, and the analyser supplies the ranges inside them.
 * accumulate converts the day limits to the analyser's sample scale, totals the selected ranges,
 * and then passes sitting and stepping ranges to the bout helpers. Invalid days get a row as well,
 * marked as such. Identity and column flags are held once per object and used by writeRows for
 * every row, so accumulate comes first.
 */
#include "core/exports/ExportDailySummaries_SF.h"

#include <cmath>

#include "core/exports/EpochTotals.h"
#include "core/exports/eventSpans.h"
#include "core/exports/exportNameTables.h"
#include "core/parse/Utilities.h"
#include "core/ui/KivFileManager.h"

namespace kiv {

namespace {

// Gives the index used for steppingTimeByBand and stepsByBand. Upper limits belong to the lower
// band: 60 seconds is band 0, 61 is band 1, 1200 is band 3 and anything above is band 4.
std::size_t durationBand(double seconds)
{
    if (seconds <= 60)
        return 0;
    if (seconds <= 300)
        return 1;
    if (seconds <= 600)
        return 2;
    if (seconds <= 1200)
        return 3;
    return 4;
}

void addSittingBout(SummaryFigures& row, const KivRangeData& range, std::uint32_t f)
{
    // One less than the sample count: a bout of exactly half an hour of samples is not "longer".
    const std::uint32_t n = range.lastSample - range.firstSample;
    // At f = 20 the limit is 36000, which a bout of 36001 samples just reaches; it then adds 1800
    // seconds. A bout that also passes the hour test below is counted in both groups.
    if (n >= f * 1800u) {
        ++row.sittingBouts30;
        row.sittingBoutTime30 += static_cast<double>(n) / f;
    }
    if (n >= f * 3600u) {
        ++row.sittingBouts60;
        row.sittingBoutTime60 += static_cast<double>(n) / f;
    }
}

void addToCadenceBand(double& time, std::uint32_t& steps, double& longTime, std::uint32_t& longSteps,
                      double boutSeconds, std::uint32_t boutSteps)
{
    time += boutSeconds;
    steps += boutSteps;
    // The long totals are a subset of the plain ones, and a bout of exactly 60 seconds stays out
    // of them.
    if (boutSeconds > 60) {
        longTime += boutSeconds;
        longSteps += boutSteps;
    }
}

void addSteppingBout(SummaryFigures& row, const KivRangeData& range, std::uint32_t f)
{
    // Both end samples belong to the bout, hence the added one, which also keeps the duration
    // above zero for the cadence division.
    const double seconds = static_cast<double>(range.lastSample - range.firstSample + 1) / f;
    const std::uint32_t steps = 2 * static_cast<std::uint32_t>(stepEntriesOf(range).size());
    // With f = 20, 1200 samples and 50 step entries make 60 seconds, 100 steps and a cadence of
    // 100. Such a bout enters both cadence groups, since the 75 group includes the faster walks.
    const double cadence = steps / (seconds / 60.0);
    // Five strides or fewer say nothing about a walking pace.
    if (steps > 10) {
        if (cadence >= 75)
            addToCadenceBand(row.cadence75Time, row.cadence75Steps, row.cadence75LongTime, row.cadence75LongSteps,
                             seconds, steps);
        if (cadence >= 100)
            addToCadenceBand(row.cadence100Time, row.cadence100Steps, row.cadence100LongTime,
                             row.cadence100LongSteps, seconds, steps);
    }
    const std::size_t band = durationBand(seconds);
    row.steppingTimeByBand[band] += seconds;
    row.stepsByBand[band] += steps;
}

std::uint32_t countOverlapping(const KivRangeDataList_Fast& list, KivRangeType type, std::uint32_t first,
                               std::uint32_t last)
{
    KivRangeDataList_Fast selected;
    list.selectRanges(first, last, selected, false, [type](KivRangeType t) { return t == type; });
    return static_cast<std::uint32_t>(selected.count());
}

}  // namespace

bool ExportDailySummaries_SF::summaryCanExport(KivFileManager& manager, FileHandle handle)
{
    return manager.getAnalyser(handle).isAnalysed();
}

void ExportDailySummaries_SF::accumulate(KivFileManager& manager, FileHandle handle, const std::wstring& rootFolder)
{
    const DatxFileValidator& validator = manager.getValidator(handle);
    const KivAnalyser& analyser = manager.getAnalyser(handle);
    lyingColumns = analyser.isLyingCapableAlgorithm();
    cyclingColumns = analyser.isCyclingCapableAlgorithm();
    identity = RecordingIdentity::of(manager.getParser(handle), rootFolder);
    setColumnTitles();

    const ValidationAlgorithm& validation = validator.getAlgorithm();
    const std::uint32_t r = static_cast<std::uint32_t>(validation.ranges.sampleFrequency);
    const std::uint32_t f = analyser.getSampleFrequency();
    // Both rates are divisors below. Leaving here keeps identity and titles set but adds no rows.
    if (f == 0 || r == 0)
        return;
    const float q = static_cast<float>(r) / static_cast<float>(f);

    DateTime date = midnightAfterDays(analyser.startDateTime, validation.firstCountedDay);

    // A validation that made no day records still names day 0 as first and last counted day.
    for (std::uint32_t d = validation.firstCountedDay; d <= validation.lastCountedDay && d < validation.days.size();
         ++d) {
        const DayDataCharacteristics& day = validation.days[d];
        // Day limits are in validation samples, while the ranges are in analysis samples. With r =
        // 80 and f = 20, q is 4 and validation sample 8000 becomes 2000.
        const auto first = static_cast<std::uint32_t>(static_cast<float>(day.firstSample) / q);
        const auto last = static_cast<std::uint32_t>(static_cast<float>(day.lastSample) / q);
        KivRangeDataList_Fast selection;
        analyser.mainRanges.selectRanges(first, last, selection, true);
        EpochTotals totals;
        totals.fillFromSelection(analyser, first, last, selection);
        const auto seconds = [f](std::uint32_t samples) { return static_cast<double>(samples) / f; };

        DailySummariesRow row;
        row.date = date;
        row.valid = day.valid;
        row.inverted = day.invertedWearCorrected;
        row.alignment = day.alignment;
        // Uses the unconverted limits and therefore r, not f. A last sample of 0 gives zero time;
        // otherwise both ends count, so 0 to 1727999 at 20 per second is 86400 seconds.
        row.totalTime = (day.lastSample == 0 ? 0u : day.lastSample - day.firstSample + 1) / r;
        row.dataErrors = seconds(totals.dataErrorSamples);
        row.steps = totals.stepCount;
        SummaryFigures& figures = row.figures;
        figures.cyclingSteps = totals.cyclingStepCount;
        figures.totalSteps = totals.stepCount + totals.cyclingStepCount;
        // Upright time contains stepping and cycling, and the sitting figure below contains seated
        // transport, so these columns overlap their parts and must not be added together.
        figures.upright =
            seconds(totals.uprightSamples) + seconds(totals.steppingSamples) + seconds(totals.cyclingSamples);
        figures.standing = seconds(totals.uprightSamples);
        figures.totalStepping = seconds(totals.steppingSamples) + seconds(totals.cyclingSamples);
        figures.cycling = seconds(totals.cyclingSamples);
        figures.sitting = seconds(totals.sedentarySamples) + seconds(totals.seatedTransportSamples);
        figures.primaryLying = seconds(totals.primaryLyingSamples);
        figures.secondaryLying = seconds(totals.secondaryLyingSamples);
        figures.nonWear = seconds(totals.nonWearSamples);
        figures.seatedTransport = seconds(totals.seatedTransportSamples);
        figures.sitToStand = totals.sedentaryToUprightCount;
        figures.standToSit = totals.uprightToSedentaryCount;
        figures.activityScore = totals.activityScore;

        for (const auto& range : selection.ranges()) {
            if (range->type == RANGE_SEDENTARY)
                addSittingBout(figures, *range, f);
            else if (range->type == RANGE_STEPPING)
                addSteppingBout(figures, *range, f);
        }
        figures.reminderBuzzes = countOverlapping(analyser.eventRanges, RANGE_HAPTIC, first, last);
        figures.selfMonitoring = countOverlapping(analyser.eventRanges, RANGE_ENGAGEMENT, first, last);
        rows.push_back(row);
        // Runs for invalid days too, which keeps the date in step with d.
        date.addSeconds(kSecondsPerDay);
    }
}

void ExportDailySummaries_SF::setColumnTitles()
{
    columnTitles.insert(columnTitles.end(),
                        {"Folder", "Filename", "Serial Number", "File Code", "Download Identifier", "Day of Week",
                         "Valid Day", "Inverted wear correction", "Alignment (%)", "Total Time (m)", "Data Errors (m)"});
    SummaryFigures::appendColumnTitles(columnTitles, deviceEventColumns);
}

void ExportDailySummaries_SF::writeRows(std::ostream& out)
{
    for (const DailySummariesRow& row : rows) {
        // Dividing the total time by 60.0 keeps fractions of a minute, so 90 seconds is written as
        // 1.5.
        out << identity.folder << ";" << identity.fileName << ";" << identity.serialNumber << ";" << identity.fileCode
            << ";" << identity.downloadIdentifier << ";" << weekdayName(row.date) << ";" << dayMonthYear(row.date)
            << ";" << (row.valid ? 1 : 0) << ";" << (row.inverted ? 1 : 0) << ";"
            << roundHalfAwayFromZero(row.alignment * 100) << ";" << row.totalTime / 60.0 << ";" << row.dataErrors / 60
            << ";";
        row.figures.write(out, lyingColumns, cyclingColumns, deviceEventColumns);
        out << "\n";
    }
}

}  // namespace kiv
