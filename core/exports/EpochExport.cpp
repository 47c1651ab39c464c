/*
 * Cuts the main range list into consecutive epochs, turns them into rows and prints those as text.
 * generateRows has to run first, as it sets the timing, the axis count and the two capability
 * flags that decide the columns. The range totals come from EpochTotals, the channel sums from the
 * raw samples. Subclasses supply the epoch length, the alignment and the format of seconds.
 * buildTitles and writeRows choose columns by the same conditions in the same order, so a change
 * to one needs the same change in the other.
 */
#include "core/exports/EpochExport.h"

#include <algorithm>

#include "core/analysis/KivAnalyser.h"
#include "core/exports/EpochTotals.h"
#include "core/exports/computeSpanAbsSumDiff.h"
#include "core/exports/isThreeAxisAccelerometer.h"
#include "core/parse/DatxDataSection_Accelerometer.h"
#include "core/parse/DatxFileParser.h"
#include "core/ui/KivFileManager.h"

namespace kiv {

bool EpochExport::canExport(KivFileManager& manager, FileHandle handle)
{
    return isThreeAxisAccelerometer(manager.getParser(handle).getDataSection());
}

void EpochExport::buildTitles()
{
    // Both branches assign rather than append, so titles from an earlier run are replaced.
    if (writesClockColumns())
        columnTitles = {"Time", "Time(approx)"};
    else
        columnTitles = {"time"};
    columnTitles.insert(columnTitles.end(), {"StepCount", "Activity Score (MET.s)", "Sedentary Time (s)",
                                             "Upright Time (s)", "Stepping Time (s)"});
    if (isCyclingCapable)
        columnTitles.emplace_back("Cycling Time (s)");
    if (isLyingCapable)
        columnTitles.insert(columnTitles.end(),
                            {"Primary Lying Time (s)", "Secondary Lying Time (s)", "Nonwear Time (s)"});
    if (isCyclingCapable)
        columnTitles.emplace_back("Seated Transport Time (s)");
    if (writesClockColumns())
        columnTitles.emplace_back("Data Errors (s)");
    columnTitles.insert(columnTitles.end(), {"Sedentary to Upright Movements", "Upright to Sedentary Movements"});
    for (std::uint32_t c = 1; c <= axisCount; ++c)
        columnTitles.push_back("Sum(abs(dChannel" + std::to_string(c) + "))");
}

void EpochExport::generateRows(KivFileManager& manager, FileHandle handle)
{
    const DatxFileParser& parser = manager.getParser(handle);
    const KivAnalyser& analyser = manager.getAnalyser(handle);
    timing.take(parser, analyser);
    axisCount = parser.getHeader().dataLayout == DatxHeader::kSingleAxisLayout ? 1u : 3u;
    isLyingCapable = analyser.isLyingCapableAlgorithm();
    isCyclingCapable = analyser.isCyclingCapableAlgorithm();
    // Runs after the flags, which it reads, and before the early return, so a recording without
    // ranges still gets its titles.
    buildTitles();

    const KivRangeDataList_Fast& list = analyser.mainRanges;
    const std::uint64_t f = timing.rangeSampleFrequency;
    if (list.empty() || f == 0)
        return;
    // Positions below count from 0, so n is the last one when the list starts at sample 0.
    const std::uint64_t n = list.ranges().back()->lastSample - list.ranges().front()->firstSample;
    const std::uint64_t epoch = epochSecondsOf();

    const auto* accel = dynamic_cast<const DatxDataSection_Accelerometer*>(&parser.getDataSection());
    // A negative rate would become a huge unsigned number, so it is taken as 0.
    const std::uint64_t g = static_cast<std::uint64_t>(std::max(parser.getHeader().sampleRate, 0));
    const std::uint64_t h = analyser.getSampleFrequency();

    EpochTotals totals;
    std::uint64_t a = 0;
    // Only the first epoch is shortened to reach the next boundary. With 10 samples a second,
    // 15-second epochs and a start 7 seconds past a boundary, it ends at 10 * (15 - 7) - 1 = 79,
    // and the next one runs from 80 to 229. The epoch length must not be 0, because the modulo
    // divides by it.
    std::uint64_t e = std::min(n, f * (epoch - secondsIntoEpoch(timing.recordingStart) % epoch) - 1);
    // Both ends belong to the epoch. Once e has been limited to n, a becomes n + 1 and the loop
    // ends, so the last epoch may be short.
    while (a <= n) {
        EpochRow& row = rows.emplace_back();
        row.dayNumber = timing.dayNumber(static_cast<std::uint32_t>(a));
        if (writesClockColumns())
            row.approxTime = timing.approximateTime(static_cast<std::uint32_t>(a));
        row.axisCount = axisCount;
        totals.fillFromRanges(analyser, static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(e));
        // As a double it keeps fractions in the divisions below: 75 samples at 10 a second give
        // 7.5 seconds.
        const double u = totals.sampleFrequency;
        row.stepCount = totals.stepCount + totals.cyclingStepCount;
        // From MET-hours to MET-seconds: 0.005 becomes 18.
        row.activityScoreMetSeconds = totals.activityScore * 3600.0;
        // Seated transport also counts as sedentary, and stepping and cycling also count as
        // upright. The columns overlap and must not be added up to get the epoch length.
        row.sedentarySeconds = (totals.seatedTransportSamples + totals.sedentarySamples) / u;
        row.uprightSeconds = (totals.steppingSamples + totals.uprightSamples + totals.cyclingSamples) / u;
        row.steppingSeconds = totals.steppingSamples / u;
        row.cyclingSeconds = totals.cyclingSamples / u;
        row.primaryLyingSeconds = totals.primaryLyingSamples / u;
        row.secondaryLyingSeconds = totals.secondaryLyingSamples / u;
        row.nonWearSeconds = totals.nonWearSamples / u;
        row.seatedTransportSeconds = totals.seatedTransportSamples / u;
        row.dataErrorSeconds = totals.dataErrorSamples / u;
        row.sedentaryToUprightCount = totals.sedentaryToUprightCount;
        row.uprightToSedentaryCount = totals.uprightToSedentaryCount;
        if (accel && h != 0 && timing.hasRawSamples) {
            // Multiplying before dividing keeps ratios that are not whole. At 25 raw samples to 10
            // analysis samples, the epoch 80 to 229 maps to 200 and 572 + 1 = 573. The upper bound
            // is held to the last raw sample.
            const std::uint64_t rs = g * a / h;
            const std::uint64_t re = std::min<std::uint64_t>(timing.lastRawSample, g * e / h + 1);
            for (std::uint32_t c = 0; c < std::min<std::uint32_t>(axisCount, 3) && c < accel->channels.size(); ++c)
                row.channelAbsSumDiff[c] = columnAbsSumDiff(accel->channels[c], rs, re);
        }
        a = e + 1;
        e = std::min(n, e + epoch * f);
    }
}

void EpochExport::writeRows(std::ostream& out)
{
    CsvLine line(separator);
    for (const EpochRow& row : rows) {
        // Ten decimals of a day resolve about 9 microseconds.
        line.fixed(row.dayNumber, 10);
        if (writesClockColumns())
            line.dateTime(row.approxTime);
        line.integer(row.stepCount).fixed(row.activityScoreMetSeconds, 12);
        writeSeconds(line, row.sedentarySeconds);
        writeSeconds(line, row.uprightSeconds);
        writeSeconds(line, row.steppingSeconds);
        if (isCyclingCapable)
            writeSeconds(line, row.cyclingSeconds);
        if (isLyingCapable) {
            writeSeconds(line, row.primaryLyingSeconds);
            writeSeconds(line, row.secondaryLyingSeconds);
            writeSeconds(line, row.nonWearSeconds);
        }
        if (isCyclingCapable)
            writeSeconds(line, row.seatedTransportSeconds);
        if (writesClockColumns())
            writeSeconds(line, row.dataErrorSeconds);
        line.integer(row.sedentaryToUprightCount).integer(row.uprightToSedentaryCount);
        for (std::uint32_t c = 0; c < row.axisCount; ++c)
            line.integer(row.channelAbsSumDiff[c]);
        line.writeTo(out, false);
    }
}

}  // namespace kiv
