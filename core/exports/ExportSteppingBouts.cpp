/*
 * Lists each range of the main list as a row and gives the upright ones the number and total
 * length of their bout, a bout being an unbroken run of upright ranges. generateRows needs two
 * passes: the first fills the rows and numbers the bouts, the second sums each run and writes the
 * total back to its rows, since it is not known until the run ends. The rows and bout counters are
 * members, so another call on the same object goes on appending and numbering.
 */
#include "core/exports/ExportSteppingBouts.h"

#include <cmath>

#include "core/analysis/KivAnalyser.h"
#include "core/exports/eventSpans.h"
#include "core/exports/CsvLine.h"
#include "core/exports/exportCells.h"
#include "core/exports/isThreeAxisAccelerometer.h"
#include "core/exports/isUprightBoutType.h"
#include "core/parse/DatxFileParser.h"
#include "core/ui/KivFileManager.h"

namespace kiv {

ExportSteppingBouts::ExportSteppingBouts(std::string key) : KivExportIndividual(std::move(key))
{
    fileTag = "SteppingBouts";
    columnTitles = {"Time",         "Time(approx)",        "Data Count",
                    "Event Type",   "Duration (s)",        "Upright Bout Number",
                    "Upright Bout Duration (s)", "Num Steps", "Cadence"};
}

bool ExportSteppingBouts::canExport(KivFileManager& manager, FileHandle handle)
{
    return isThreeAxisAccelerometer(manager.getParser(handle).getDataSection());
}

void ExportSteppingBouts::generateRows(KivFileManager& manager, FileHandle handle)
{
    const DatxFileParser& parser = manager.getParser(handle);
    const KivAnalyser& analyser = manager.getAnalyser(handle);
    // Must come first: the times, day numbers and sample frequency used below are read from
    // timing.
    timing.take(parser, analyser);
    // An accelerometer stride entry stands for two steps.
    stepsPerEntry = parser.getDataSection().kind == DATX_SECTION_ACCELEROMETER ? 2 : 1;

    for (const auto& range : analyser.mainRanges.ranges()) {
        SteppingBoutRow& row = rows.emplace_back();
        row.approxTime = timing.approximateTime(range->firstSample);
        row.dayNumber = timing.dayNumber(range->firstSample);
        row.firstSample = range->firstSample;
        row.rangeType = range->type;
        row.durationSeconds =
            singlePrecisionSeconds(range->firstSample, range->lastSample, timing.rangeSampleFrequency);
        // A range that is not upright closes the bout, and the next upright one opens a new
        // number. Sitting, standing, stepping, sitting, standing are numbered 0, 1, 1, 0, 2.
        if (!isUprightBoutType(range->type)) {
            boutPending = true;
            continue;
        }
        if (isStridingType(range->type)) {
            row.numSteps = static_cast<std::uint32_t>(stepEntriesOf(*range).size()) * stepsPerEntry;
            // Steps per minute: 20 stride entries are 40 steps, and over 24 s that makes 40 / 24 *
            // 60 = 100.
            const auto cadence = static_cast<float>(row.numSteps / row.durationSeconds * 60.0);
            row.cadence = static_cast<std::int32_t>(std::lround(cadence));
        }
        if (boutPending) {
            ++boutCount;
            boutPending = false;
        }
        row.boutNumber = boutCount;
    }

    for (std::size_t start = 0; start < rows.size();) {
        if (rows[start].boutNumber == 0) {
            ++start;
            continue;
        }
        std::size_t end = start;
        // Added in single precision and in range order, the same way ExportUprightBouts forms its
        // bout duration, so both arrive at the same length.
        float total = 0.0f;
        for (; end < rows.size() && rows[end].boutNumber != 0; ++end)
            total += static_cast<float>(rows[end].durationSeconds);
        for (std::size_t i = start; i < end; ++i)
            rows[i].boutDurationSeconds = total;
        start = end;
    }
}

void ExportSteppingBouts::writeRows(std::ostream& out)
{
    CsvLine line(separator);
    for (const SteppingBoutRow& row : rows) {
        // One unit in the tenth decimal of a day is about 9 microseconds.
        line.fixed(row.dayNumber, 10).dateTime(row.approxTime).integer(row.firstSample);
        line.text(eventCodeText(row.rangeType)).fixed(row.durationSeconds, 1).integer(row.boutNumber);
        line.fixed(row.boutDurationSeconds, 1).integer(row.numSteps).integer(row.cadence).writeTo(out, true);
    }
}

}  // namespace kiv
