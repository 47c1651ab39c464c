/*
 * Adds up the sedentary time of each counted day in bins by bout length and writes it in hours.
 * generateRows takes the days from the validation and the ranges from the analyser, brings the day
 * bounds to the sample frequency of the ranges, selects one day's pieces and adds the sedentary
 * and seated transport ones to the bin that binOf picks. Pieces at the day's edges are compared
 * with the uncut range through isCutPiece and rangeHolding.
 */
#include "core/exports/ExportSedentaryBouts.h"

#include <algorithm>

#include "core/analysis/KivAnalyser.h"
#include "core/exports/CsvLine.h"
#include "core/exports/exportNameTables.h"
#include "core/ui/KivFileManager.h"

namespace kiv {

namespace {

// The range of `list` holding `sample`, if any.
const KivRangeData* rangeHolding(const KivRangeDataList_Fast& list, std::uint32_t sample)
{
    // A failed lookup is reported by an exception; here it becomes a null pointer, which callers
    // must test. The pointer refers into list and lasts no longer than its ranges.
    try {
        return &list.range(list.findRangeIndex(sample));
    } catch (const KivRangeDataList_Fast::RangeDoesntExist&) {
        return nullptr;
    }
}

bool isCutPiece(const KivRangeDataList_Fast& list, const KivRangeData& piece)
{
    const KivRangeData* whole = rangeHolding(list, piece.firstSample);
    return whole && (whole->firstSample < piece.firstSample || whole->lastSample > piece.lastSample);
}

std::size_t binOf(float seconds)
{
    // Counts the starts at or below seconds, which needs kBinStarts in ascending order. With
    // starts of 1800 and 3600, a bout of 1799 s falls in bin 0 and one of exactly 1800 s in bin 1.
    const auto& starts = SedentaryBoutDayRow::kBinStarts;
    return static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), seconds) - starts.begin());
}

}  // namespace

ExportSedentaryBouts::ExportSedentaryBouts(std::string key) : KivExportIndividual(std::move(key))
{
    fileTag = "DailySedentaryBouts";
    columnTitles = {"Date",           "Valid Day",      "<0.5h bouts (h)", "0.5-1h bouts (h)",
                    "1-2h bouts (h)", "2-4h bouts (h)", ">4h bouts (h)"};
}

bool ExportSedentaryBouts::canExport(KivFileManager& manager, FileHandle handle)
{
    return manager.getAnalyser(handle).isAnalysed();
}

void ExportSedentaryBouts::generateRows(KivFileManager& manager, FileHandle handle)
{
    const ValidationAlgorithm& validation = manager.getValidator(handle).getAlgorithm();
    const KivAnalyser& analyser = manager.getAnalyser(handle);
    const KivRangeDataList_Fast& list = analyser.mainRanges;
    const std::uint32_t f = static_cast<std::uint32_t>(list.sampleFrequency);
    if (f == 0 || validation.firstCountedDay > validation.lastCountedDay)
        return;
    // Validation samples per range sample: 20 Hz against 10 Hz gives t = 2, so day bound 1728000
    // becomes 864000. A validation frequency below that of the ranges gives 0, which could not
    // divide the bounds.
    const std::uint32_t t = static_cast<std::uint32_t>(validation.ranges.sampleFrequency) / f;
    if (t == 0)
        return;

    for (std::uint32_t i = validation.firstCountedDay;
         i <= validation.lastCountedDay && i < validation.days.size(); ++i) {
        const DayDataCharacteristics& day = validation.days[i];
        // Made before the pieces are looked at, so a day without sedentary bouts still gets a
        // line.
        SedentaryBoutDayRow& row = rows.emplace_back();
        row.date = analyser.startDateTime;
        row.date.addSeconds(static_cast<std::int32_t>(i) * kSecondsPerDay);
        row.isValidDay = day.valid;
        const std::uint32_t s = day.firstSample / t;
        const std::uint32_t e = day.lastSample / t;

        KivRangeDataList_Fast selection;
        list.selectRanges(s, e, selection, false);
        const auto& pieces = selection.ranges();
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            const KivRangeData& piece = *pieces[k];
            if (piece.type != RANGE_SEDENTARY && piece.type != RANGE_SEATED_TRANSPORT)
                continue;
            // Both end samples belong to the piece, hence the + 1: samples 0 to 17999 at 10 Hz are
            // 1800 s.
            float a = static_cast<float>(piece.lastSample - piece.firstSample + 1) / static_cast<float>(f);
            if (k == 0 && isCutPiece(list, piece))
                continue;
            // A bout from 23:00 to 01:00 leaves a one-hour piece at the end of the day but is
            // binned with its full 7200 s. This length is an integer division, so a fraction of a
            // second is dropped.
            if (k + 1 == pieces.size() && isCutPiece(list, piece)) {
                const KivRangeData* whole = rangeHolding(list, e);
                a = whole ? static_cast<float>((whole->lastSample - whole->firstSample + 1) / f) : 0.0f;
            }
            row.binSeconds[binOf(a)] += a;
        }
    }
}

void ExportSedentaryBouts::writeRows(std::ostream& out)
{
    CsvLine line(separator);
    for (const SedentaryBoutDayRow& row : rows) {
        line.date(row.date).integer(row.isValidDay ? 1 : 0);
        for (float seconds : row.binSeconds)
            line.fixed(seconds / 3600.0f, 2);
        line.writeTo(out, true);
    }
}

}  // namespace kiv
