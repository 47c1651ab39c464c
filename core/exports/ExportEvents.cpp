/*
 * Turns the analysed main range list into event rows and prints them as text lines. generateRows
 * walks the ranges in list order: a striding range gives one row per stride, another range a
 * single row, and one running counter carries the stride total along. For a KIV8 section,
 * addEventListRows then adds the entries of the analyser's event list selected for that range.
 * writeRows only formats what stands in rows, so generateRows has to run first; it builds the
 * titles too, as their legend depends on the analysis and the device.
 */
#include "core/exports/ExportEvents.h"

#include "core/analysis/KivAnalyser.h"
#include "core/exports/eventSpans.h"
#include "core/exports/CsvLine.h"
#include "core/exports/exportCells.h"
#include "core/exports/isThreeAxisAccelerometer.h"
#include "core/parse/DatxFileParser.h"
#include "core/ui/KivFileManager.h"

namespace kiv {

ExportEvents::ExportEvents(std::string key) : KivExportIndividual(std::move(key))
{
    fileTag = "Events";
    writesSeparatorLine = false;
}

bool ExportEvents::canExport(KivFileManager& manager, FileHandle handle)
{
    const DatxDataSection& section = manager.getParser(handle).getDataSection();
    return section.kind == DATX_SECTION_KIV8 || isThreeAxisAccelerometer(section);
}

// Picks the legend of the code column. Lying with cycling is tested before lying alone, because
// the second test holds for both; the device codes matter only when the algorithm cannot tell
// lying.
void ExportEvents::buildTitles(const DatxFileParser& parser, const KivAnalyser& analyser)
{
    const int deviceCode = parser.getHeader().deviceCode;
    const char* code = "\"ActivityCode (0=sedentary, 1=standing, 2=stepping)\"";
    if (analyser.isLyingCapableAlgorithm() && analyser.isCyclingCapableAlgorithm())
        code = "\"ActivityCode (0=sedentary 1=standing 2=stepping 2.1=cycling 3.1=primary lying, 3.2=secondary lying "
               "4=non-wear 5=travelling)\"";
    else if (analyser.isLyingCapableAlgorithm())
        code = "\"ActivityCode (0=sedentary 1=standing 2=stepping 3.1=primary lying, 3.2=secondary lying 4=non-wear)\"";
    else if (deviceCode == 6 || deviceCode == 8)
        code = "\"ActivityCode (0=sedentary 1=standing 2=stepping 4=non-wear 100=haptic 101=engagement)\"";
    // The quotes belong to the titles: the legend contains commas, which would otherwise split it
    // over several columns. The order here must match the cells in writeRows.
    columnTitles = {"\"Time\"",
                    "\"DataCount (samples)\"",
                    "\"Interval (s)\"",
                    code,
                    "\"CumulativeStepCount\"",
                    "\"Activity Score (MET.h)\"",
                    "\"Sum(Abs(DiffX)\"",
                    "\"Sum(Abs(DiffY)\"",
                    "\"Sum(Abs(DiffZ)\""};
}

void ExportEvents::generateRows(KivFileManager& manager, FileHandle handle)
{
    const DatxFileParser& parser = manager.getParser(handle);
    const KivAnalyser& analyser = manager.getAnalyser(handle);
    buildTitles(parser, analyser);
    timing.take(parser, analyser);
    isKiv8Section = parser.getDataSection().kind == DATX_SECTION_KIV8;
    const DatxDataSection& section = parser.getDataSection();
    const double f = timing.rangeSampleFrequency;
    const double algorithmRate = analyser.getSampleFrequency();

    std::int32_t count = 0;
    for (const auto& range : analyser.mainRanges.ranges()) {
        if (isStridingType(range->type)) {
            forEachStride(*range, f, [&](const StrideSpan& stride) {
                EventRow& row = rows.emplace_back();
                row.dayNumber = timing.dayNumber(stride.first);
                row.firstSample = stride.first;
                row.intervalSeconds = stride.seconds;
                // Counted before it is stored, so a stride includes itself: sitting, three
                // strides, then standing give 0, 1, 2, 3, 3.
                row.cumulativeStepCount = ++count;
                row.rangeType = range->type;
                row.activityScore = stride.activityScore;
                timing.absSumDiff(section, stride.first, stride.last, row.absSumDiffX, row.absSumDiffY,
                                  row.absSumDiffZ);
            });
        } else {
            EventRow& row = rows.emplace_back();
            row.dayNumber = timing.dayNumber(range->firstSample);
            row.firstSample = range->firstSample;
            row.intervalSeconds =
                singlePrecisionSeconds(range->firstSample, range->lastSample, timing.rangeSampleFrequency);
            row.cumulativeStepCount = count;
            row.rangeType = range->type;
            row.activityScore = rangeActivityScore(range->type, range->firstSample, range->lastSample, algorithmRate);
            // An error range gets no difference sums; its three cells keep the values a new row
            // starts with.
            if (range->type != RANGE_DATA_ERROR)
                timing.absSumDiff(section, range->firstSample, range->lastSample, row.absSumDiffX, row.absSumDiffY,
                                  row.absSumDiffZ);
        }
        // Must stay after the branches above: the call appends to rows, which may move its
        // elements and leave a reference such as row dangling.
        if (isKiv8Section)
            addEventListRows(analyser, *range, count);
    }
}

// These rows come after all rows of their range, with the count reached at its end. An event
// midway through a stepping range that takes the count from 10 to 20 therefore shows 20, and its
// sample can be lower than that of the row before it. Interval, score and difference sums keep
// their initial values.
void ExportEvents::addEventListRows(const KivAnalyser& analyser, const KivRangeData& range, std::int32_t count)
{
    KivRangeDataList_Fast events;
    analyser.eventRanges.selectRanges(range.firstSample, range.lastSample, events, false);
    for (const auto& event : events.ranges()) {
        EventRow& row = rows.emplace_back();
        row.dayNumber = timing.dayNumber(event->firstSample);
        row.firstSample = event->firstSample;
        row.cumulativeStepCount = count;
        row.rangeType = event->type;
    }
}

void ExportEvents::writeRows(std::ostream& out)
{
    CsvLine line(separator);
    for (const EventRow& row : rows) {
        line.fixed(row.dayNumber, 10).integer(row.firstSample).fixed(row.intervalSeconds, 1);
        line.text(activityCodeText(row.rangeType)).integer(row.cumulativeStepCount).general17(row.activityScore);
        line.integer(row.absSumDiffX).integer(row.absSumDiffY).integer(row.absSumDiffZ).writeTo(out, false);
    }
}

}  // namespace kiv
