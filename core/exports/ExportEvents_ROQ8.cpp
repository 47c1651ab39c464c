/*
 * Lists the events of a ROQ8 section, one row per stride for striding ranges and one per range for
 * the rest. generateRows takes the timing first, then fills rows from the main ranges while a
 * single counter carries the stride total through. writeRows prints those rows, translating range
 * types through roq8EventCodeText.
 */
#include "core/exports/ExportEvents_ROQ8.h"

#include "core/analysis/KivAnalyser.h"
#include "core/exports/eventSpans.h"
#include "core/exports/CsvLine.h"
#include "core/exports/exportCells.h"
#include "core/parse/DatxFileParser.h"
#include "core/ui/KivFileManager.h"

namespace kiv {

ExportEvents_ROQ8::ExportEvents_ROQ8(std::string key) : KivExportIndividual(std::move(key))
{
    fileTag = "EventsROQ8";
    columnTitles = {"Time",         "Time(approx)",          "Data Count",             "Event Type",
                    "Duration (s)", "Cumulative Step Count", "Activity Score (MET.h)", "AbsSumDiff"};
}

// Only the two types named here differ from the shared event codes; another type gets the same
// text as in the extended events export.
const char* ExportEvents_ROQ8::roq8EventCodeText(std::int32_t rangeType)
{
    switch (rangeType) {
    case RANGE_CYCLING: return "5";
    case RANGE_SEATED_TRANSPORT: return "6";
    default: return eventCodeText(rangeType);
    }
}

bool ExportEvents_ROQ8::canExport(KivFileManager& manager, FileHandle handle)
{
    return manager.getParser(handle).getDataSection().kind == DATX_SECTION_ROQ8;
}

void ExportEvents_ROQ8::generateRows(KivFileManager& manager, FileHandle handle)
{
    const KivAnalyser& analyser = manager.getAnalyser(handle);
    timing.take(manager.getParser(handle), analyser);
    const double f = timing.rangeSampleFrequency;
    const double algorithmRate = analyser.getSampleFrequency();
    std::int32_t count = 0;
    for (const auto& range : analyser.mainRanges.ranges()) {
        if (isStridingType(range->type)) {
            // The values are matched to the members of Roq8EventRow by position, so reordering
            // that struct means changing both push_back calls. The trailing 0 is the difference
            // sum, for which this kind of recording has no raw samples.
            forEachStride(*range, f, [&](const StrideSpan& stride) {
                rows.push_back({timing.approximateTime(stride.first), timing.dayNumber(stride.first), stride.first,
                                stride.seconds, ++count, range->type, stride.activityScore, 0});
            });
        } else {
            rows.push_back({timing.approximateTime(range->firstSample), timing.dayNumber(range->firstSample),
                            range->firstSample,
                            singlePrecisionSeconds(range->firstSample, range->lastSample, timing.rangeSampleFrequency),
                            count, range->type,
                            rangeActivityScore(range->type, range->firstSample, range->lastSample, algorithmRate), 0});
        }
    }
}

void ExportEvents_ROQ8::writeRows(std::ostream& out)
{
    CsvLine line(separator);
    // The line starts with the day number although the row starts with the clock time; the order
    // that counts here is that of columnTitles.
    for (const Roq8EventRow& row : rows) {
        line.fixed(row.dayNumber, 10).dateTime(row.approxTime).integer(row.firstSample);
        line.text(roq8EventCodeText(row.rangeType)).fixed(row.durationSeconds, 1).integer(row.cumulativeStepCount);
        line.general17(row.activityScore).integer(row.absSumDiff).writeTo(out, true);
    }
}

}  // namespace kiv
