/*
 * Merges each unbroken run of upright ranges into one row with its standing and stepping totals,
 * while the other ranges get a row each. generateRows walks the main list with a single cursor
 * that both the outer and the inner loop advance, so each range is used once. A merged row takes
 * its time and first sample from the first range of the run.
 */
#include "core/exports/ExportUprightBouts.h"

#include <algorithm>

#include "core/analysis/KivAnalyser.h"
#include "core/exports/eventSpans.h"
#include "core/exports/CsvLine.h"
#include "core/exports/exportCells.h"
#include "core/exports/isThreeAxisAccelerometer.h"
#include "core/exports/isUprightBoutType.h"
#include "core/parse/DatxFileParser.h"
#include "core/ui/KivFileManager.h"

namespace kiv {

ExportUprightBouts::ExportUprightBouts(std::string key) : KivExportIndividual(std::move(key))
{
    fileTag = "UprightBouts";
    columnTitles = {"Time",
                    "Time(approx)",
                    "Data Count",
                    "Event Type",
                    "Duration (s)",
                    "Upright Bout Number",
                    "Num Steps",
                    "Total Standing Duration (s)",
                    "Total Stepping Duration (s)",
                    "Max Stepping Duration (s)",
                    "Num Stepping Bouts"};
}

bool ExportUprightBouts::canExport(KivFileManager& manager, FileHandle handle)
{
    return isThreeAxisAccelerometer(manager.getParser(handle).getDataSection());
}

void ExportUprightBouts::generateRows(KivFileManager& manager, FileHandle handle)
{
    const DatxFileParser& parser = manager.getParser(handle);
    const KivAnalyser& analyser = manager.getAnalyser(handle);
    timing.take(parser, analyser);
    // An accelerometer entry is a stride of two steps, while an entry of another section kind
    // counts as one: 12 entries give 24 or 12 steps.
    stepsPerEntry = parser.getDataSection().kind == DATX_SECTION_ACCELEROMETER ? 2 : 1;
    // Valid only after timing.take, which is why it is read here and not earlier.
    const std::uint32_t f = timing.rangeSampleFrequency;

    const auto& ranges = analyser.mainRanges.ranges();
    // There is no step in the loop header. The cursor moves by one for a range that is not
    // upright; otherwise the inner loop moves it by at least one, because its first range has just
    // tested as upright.
    for (std::size_t cursor = 0; cursor < ranges.size();) {
        const KivRangeData& range = *ranges[cursor];
        UprightBoutRow& row = rows.emplace_back();
        row.approxTime = timing.approximateTime(range.firstSample);
        row.dayNumber = timing.dayNumber(range.firstSample);
        row.firstSample = range.firstSample;
        if (!isUprightBoutType(range.type)) {
            row.rangeType = range.type;
            row.durationSeconds = singlePrecisionSeconds(range.firstSample, range.lastSample, f);
            ++cursor;
            continue;
        }
        // The merged row carries this type in place of those of its parts, which may differ.
        row.rangeType = RANGE_UPRIGHT;
        row.boutNumber = ++boutCount;
        // Standing 10 s, stepping 20 s, standing 5 s and stepping 30 s give a total of 65,
        // standing 15, stepping 50, a longest stepping part of 30 and two stepping bouts.
        float total = 0.0f;
        for (; cursor < ranges.size() && isUprightBoutType(ranges[cursor]->type); ++cursor) {
            const KivRangeData& part = *ranges[cursor];
            const float d = static_cast<float>(singlePrecisionSeconds(part.firstSample, part.lastSample, f));
            if (isStridingType(part.type)) {
                ++row.numSteppingBouts;
                row.numSteps += static_cast<std::uint32_t>(stepEntriesOf(part).size()) * stepsPerEntry;
                row.steppingSeconds += d;
                row.maxSteppingSeconds = std::max(row.maxSteppingSeconds, d);
            } else {
                // Upright ranges that are not striding all count as standing, so standing and
                // stepping together make up the total, apart from rounding.
                row.standingSeconds += d;
            }
            total += d;
        }
        row.durationSeconds = total;
    }
}

void ExportUprightBouts::writeRows(std::ostream& out)
{
    CsvLine line(separator);
    for (const UprightBoutRow& row : rows) {
        // The cells follow the order of columnTitles, so a new column has to be added at the same
        // place in both.
        line.fixed(row.dayNumber, 10).dateTime(row.approxTime).integer(row.firstSample);
        line.text(eventCodeText(row.rangeType)).fixed(row.durationSeconds, 1).integer(row.boutNumber);
        line.integer(row.numSteps).fixed(row.standingSeconds, 1).fixed(row.steppingSeconds, 1);
        line.fixed(row.maxSteppingSeconds, 1).integer(row.numSteppingBouts).writeTo(out, true);
    }
}

}  // namespace kiv
