/*
 * Turns the transitions of a rise and sit post-analysis into rows and writes them to a file of
 * their own. generateRows hands the transitions to addRows, which stores rows and windowLength;
 * writeFile then builds the titles from windowLength and calls writeRows for the lines below them.
 * Titles and rows agree because both widths are 2 * half + 1. Calls of addRows before one
 * writeFile therefore need the same halfWindow, as windowLength keeps only the last.
 */
#include "core/exports/ExportRiseSits.h"

#include <sstream>

#include "core/analysis/KivAnalyser.h"
#include "core/analysis/RiseSitTimesV2.h"
#include "core/exports/CsvLine.h"
#include "core/exports/ExportDataMismatch.h"
#include "core/exports/ExportFile.h"
#include "core/exports/exportPaths.h"
#include "core/exports/isThreeAxisAccelerometer.h"
#include "core/exports/writtenRiseSits.h"
#include "core/ui/KivFileManager.h"

namespace kiv {

namespace {

// "T-2", "T0", "T+1": the offset of window value i from the middle one.
std::string windowTitle(std::size_t i, std::size_t n)
{
    // Both sides are made signed first, since unsigned arithmetic would wrap for the titles before
    // the middle. A negative offset brings its own minus sign from to_string, so only the plus is
    // added by hand.
    const auto offset = static_cast<std::int64_t>(i) - static_cast<std::int64_t>(n / 2);
    // Appended rather than literal + std::string, which gcc 12 falsely warns of (-Wrestrict).
    std::string title = offset > 0 ? "T+" : "T";
    title += std::to_string(offset);
    return title;
}

// The transition's values placed in its whole window, `half` samples either side of its
// transition sample: its values cover only the samples the recording has.
std::vector<std::optional<std::int32_t>> wholeWindow(const TransitionV2& transition, std::uint32_t half)
{
    // With half = 2, a transition at sample 1 and values from sample 0, first is 0 - 1 + 2 = 1:
    // four values fill cells 1 to 4, and cell 0 stays empty for the sample before the recording.
    std::vector<std::optional<std::int32_t>> window(2 * std::size_t{half} + 1);
    // Where the transition's first value stands in the whole window.
    const std::int64_t first =
        std::int64_t{transition.windowFirst} - std::int64_t{transition.transitionSample} + std::int64_t{half};
    const auto past = first + static_cast<std::int64_t>(transition.windowValues.size());
    // Checked before the copy below, which would otherwise write outside the vector. A transition
    // without values passes and yields a window of empty cells.
    if (!transition.windowValues.empty() && (first < 0 || past > static_cast<std::int64_t>(window.size())))
        throw ExportDataMismatch("rise or sit at sample " + std::to_string(transition.transitionSample) +
                                 " has values beyond " + std::to_string(half) + " samples either side");
    for (std::size_t i = 0; i < transition.windowValues.size(); ++i)
        window[static_cast<std::size_t>(first) + i] = transition.windowValues[i];
    return window;
}

}  // namespace

ExportRiseSits::ExportRiseSits(std::string key) : KivExportIndividual(std::move(key)) { fileTag = "RiseSitData"; }

bool ExportRiseSits::canExport(KivFileManager& manager, FileHandle handle)
{
    return isThreeAxisAccelerometer(manager.getParser(handle).getDataSection()) &&
           manager.getAnalyser(handle).hasPostAnalysis(RiseSitTimesV2::kKey);
}

void ExportRiseSits::generateRows(KivFileManager& manager, FileHandle handle)
{
    // The reference cast throws std::bad_cast if the analysis under this key has another type.
    const auto& riseSits =
        dynamic_cast<const RiseSitTimesV2&>(manager.getAnalyser(handle).getPostAnalysis(RiseSitTimesV2::kKey));
    addRows(riseSits.getTransitions(), riseSits.getWindowLength());
}

void ExportRiseSits::addRows(const std::map<std::uint32_t, std::unique_ptr<TransitionV2>>& transitions,
                             std::uint32_t halfWindow)
{
    // Rows are gathered apart because wholeWindow can throw: rows and windowLength then stay as
    // they were.
    std::vector<RiseSitRow> added;
    for (const TransitionV2* transition : writtenRiseSits(transitions)) {
        added.push_back({transition->time, transition->kind == TransitionV2::kSit ? 1 : 0, transition->transitionTime,
                         wholeWindow(*transition, halfWindow)});
    }
    windowLength = 2 * std::size_t{halfWindow} + 1;
    rows.insert(rows.end(), added.begin(), added.end());
}

void ExportRiseSits::writeFile(const std::wstring& outputFolder, const std::string& recordingName,
                               const std::string& analysisCode, const std::string& batchTag)
{
    if (!hasRows())
        return;
    const std::size_t n = windowLength;
    ExportFile file(individualExportPath(outputFolder, recordingName, analysisCode, batchTag, fileTag), false);
    std::ostream& out = file.stream();
    writeSeparatorLine(out);
    CsvLine titles(separator);
    titles.text("Time").text("Type (0 rise, 1 sit)").text("Transition Time(s)");
    for (std::size_t i = 0; i < n; ++i)
        titles.text(windowTitle(i, n));
    // Without a window the line keeps the separator after the transition time.
    titles.writeTo(out, n == 0);
    writeRows(out);
    // Reached only after the titles and rows went out; an exception on the way skips it.
    file.commit();
}

void ExportRiseSits::writeRows(std::ostream& out)
{
    CsvLine line(separator);
    for (const RiseSitRow& row : rows) {
        // A new stream per row gives the seconds the default format, up to six significant digits
        // without padding zeros.
        std::ostringstream seconds;
        seconds << row.transitionSeconds;
        line.dateTime(row.time).integer(row.transitionKind).text(seconds.str());
        for (const std::optional<std::int32_t>& value : row.windowValues) {
            if (value)
                line.integer(*value);
            else
                line.text("");
        }
        line.writeTo(out, row.windowValues.empty());
    }
}

}  // namespace kiv
