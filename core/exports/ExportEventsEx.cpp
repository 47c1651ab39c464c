/*
 * Builds the extended event rows: clock time, a waking flag and seconds per posture beside the
 * usual event figures. generateRows walks the main ranges and the user-defined time-in-bed ranges
 * side by side, the latter through a cursor that only moves forward, so both lists have to be in
 * time order. Striding ranges are split into one row per stride and other ranges give one row
 * each. The posture seconds come from the statistics of a sedentary range where it has them, or
 * from the event's whole length. writeRows then prints the collected rows unchanged.
 */
#include "core/exports/ExportEventsEx.h"

#include "base/Log.h"
#include "core/analysis/KivAnalyser.h"
#include "core/analysis/KivRangeData_Sedentary.h"
#include "core/exports/eventSpans.h"
#include "core/exports/CsvLine.h"
#include "core/exports/exportCells.h"
#include "core/exports/isThreeAxisAccelerometer.h"
#include "core/parse/DatxFileParser.h"
#include "core/ui/KivFileManager.h"

namespace kiv {

namespace {

// The flag exists only on sedentary range objects, so a range of another class counts as not
// user-defined.
bool isUserDefined(const KivRangeData& range)
{
    const auto* sedentary = dynamic_cast<const KivRangeData_Sedentary*>(&range);
    return sedentary && sedentary->userDefined;
}

void fillSedentaryPostures(const KivRangeData& range, ExtendedEventRow& row)
{
    const auto* sedentary = dynamic_cast<const KivRangeData_Sedentary*>(&range);
    if (!sedentary)
        return;
    const OrientationStats& stats = sedentary->orientationStats;
    for (std::size_t i = 0; i < ExtendedEventRow::kPostureCodes.size(); ++i) {
        const std::int32_t code = ExtendedEventRow::kPostureCodes[i];
        const auto compressed = stats.compressedSeconds.find(code);
        // Looked up with find because the statistics are const and a posture that did not occur
        // may have no entry.
        const auto uncompressed = stats.uncompressedSeconds.find(code);
        row.postureSeconds[i] = (compressed == stats.compressedSeconds.end() ? 0.0 : compressed->second) +
                                (uncompressed == stats.uncompressedSeconds.end() ? 0.0 : uncompressed->second);
    }
}

}  // namespace

ExportEventsEx::ExportEventsEx(std::string key) : KivExportIndividual(std::move(key))
{
    fileTag = "EventsEx";
    // Titles and cells are tied together by order alone: eleven event columns, then the posture
    // columns in the order of kPostureCodes.
    columnTitles = {"Time",
                    "Time(approx)",
                    "Data Count",
                    "Event Type",
                    "Duration (s)",
                    "Waking Day",
                    "Cumulative Step Count",
                    "Activity Score (MET.h)",
                    "AbsSumDiffX",
                    "AbsSumDiffY",
                    "AbsSumDiffZ",
                    "Time Upright (s)",
                    "Time Upside Down (s)",
                    "Time Back Lying (s)",
                    "Time Front Lying (s)",
                    "Time Left Lying (s)",
                    "Time Right Lying (s)"};
}

bool ExportEventsEx::canExport(KivFileManager& manager, FileHandle handle)
{
    return isThreeAxisAccelerometer(manager.getParser(handle).getDataSection());
}

void ExportEventsEx::generateRows(KivFileManager& manager, FileHandle handle)
{
    const DatxFileParser& parser = manager.getParser(handle);
    const KivAnalyser& analyser = manager.getAnalyser(handle);
    timing.take(parser, analyser);
    const KivRangeDataList_Fast* timeInBed = nullptr;
    try {
        timeInBed = &analyser.taggedRanges.getRangeList(1);
    } catch (const TaggedRangeLists::NoRangeListOfType&) {
        KIVLOG(WARNING) << "EventsEx trying to access non-existent user defined tib ranges";
        // Without the time-in-bed list the waking flag cannot be told, so no row is made at all
        // and hasRows stays false.
        return;
    }
    const DatxDataSection& section = parser.getDataSection();
    const double f = timing.rangeSampleFrequency;
    const double algorithmRate = analyser.getSampleFrequency();

    isWaking = true;
    const auto& beds = timeInBed->ranges();
    // Steps over ranges in the list that the user did not define. It returns beds.size() when none
    // is left, which switches the test in the loop off.
    auto nextUserDefined = [&](std::size_t from) {
        while (from < beds.size() && !isUserDefined(*beds[from]))
            ++from;
        return from;
    };
    std::size_t bed = nextUserDefined(0);

    std::int32_t count = 0;
    for (const auto& range : analyser.mainRanges.ranges()) {
        // A range is outside waking time only if it lies wholly within the bed range. With a bed
        // of 1000 to 5000, a range of 900 to 1200 is waking and one of 1201 to 5000 is not. Once
        // the last bed is passed the flag stays true, since the cursor moves only in the branch
        // that sets it.
        if (bed < beds.size()) {
            const KivRangeData& user = *beds[bed];
            if (user.firstSample <= range->firstSample && range->lastSample <= user.lastSample) {
                isWaking = false;
            } else {
                isWaking = true;
                if (user.lastSample < range->firstSample)
                    bed = nextUserDefined(bed + 1);
            }
        }
        if (isStridingType(range->type)) {
            forEachStride(*range, f, [&](const StrideSpan& stride) {
                ExtendedEventRow& row = rows.emplace_back();
                row.approxTime = timing.approximateTime(stride.first);
                row.dayNumber = timing.dayNumber(stride.first);
                row.firstSample = stride.first;
                row.durationSeconds = stride.seconds;
                row.cumulativeStepCount = ++count;
                row.rangeType = range->type;
                row.isWaking = isWaking;
                row.activityScore = stride.activityScore;
                // The whole stride goes to the first posture column, upright.
                row.postureSeconds[0] = stride.seconds;
                timing.absSumDiff(section, stride.first, stride.last, row.absSumDiffX, row.absSumDiffY,
                                  row.absSumDiffZ);
            });
            continue;
        }
        ExtendedEventRow& row = rows.emplace_back();
        row.approxTime = timing.approximateTime(range->firstSample);
        row.dayNumber = timing.dayNumber(range->firstSample);
        row.firstSample = range->firstSample;
        row.durationSeconds =
            singlePrecisionSeconds(range->firstSample, range->lastSample, timing.rangeSampleFrequency);
        row.cumulativeStepCount = count;
        row.rangeType = range->type;
        row.isWaking = isWaking;
        row.activityScore = rangeActivityScore(range->type, range->firstSample, range->lastSample, algorithmRate);
        switch (range->type) {
        // This continue belongs to the for loop, not the switch: an error range keeps its row but
        // skips the difference sums below.
        case RANGE_DATA_ERROR: continue;
        case RANGE_SEDENTARY:
        case RANGE_PRIMARY_LYING:
        case RANGE_SECONDARY_LYING: fillSedentaryPostures(*range, row); break;
        // Travelling is seated, but the range carries no posture statistics to say how.
        case RANGE_SEATED_TRANSPORT: break;
        // A type not named above counts as upright for its whole length. Both end samples belong
        // to the range, hence the 1: samples 100 to 199 at 10 Hz last 10 s. The cast comes first
        // so that the subtraction is done in double.
        default: row.postureSeconds[0] = (static_cast<double>(range->lastSample) - range->firstSample + 1.0) / f;
        }
        timing.absSumDiff(section, range->firstSample, range->lastSample, row.absSumDiffX, row.absSumDiffY,
                          row.absSumDiffZ);
    }
}

// The cells follow the order of columnTitles, so a column added or moved here has to change there
// as well.
void ExportEventsEx::writeRows(std::ostream& out)
{
    CsvLine line(separator);
    for (const ExtendedEventRow& row : rows) {
        line.fixed(row.dayNumber, 10).dateTime(row.approxTime).integer(row.firstSample);
        line.text(eventCodeText(row.rangeType)).fixed(row.durationSeconds, 1).integer(row.isWaking ? 1 : 0);
        line.integer(row.cumulativeStepCount).general17(row.activityScore);
        line.integer(row.absSumDiffX).integer(row.absSumDiffY).integer(row.absSumDiffZ);
        for (double seconds : row.postureSeconds)
            line.fixed(seconds, 1);
        line.writeTo(out, true);
    }
}

}  // namespace kiv
