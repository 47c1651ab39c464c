#include "core/exports/ExportRiseSits.h"

#include <sstream>

#include "core/analysis/KivAnalyser.h"
#include "core/analysis/RiseSitTimesV2.h"
#include "core/exports/CsvLine.h"
#include "core/exports/ExportFile.h"
#include "core/exports/exportPaths.h"
#include "core/exports/isThreeAxisAccelerometer.h"
#include "core/ui/KivFileManager.h"

namespace kiv {

namespace {

constexpr float kShortestTransitionSeconds = 0.1f;

// "T-2", "T0", "T+1": the offset of window value i from the middle one.
std::string windowTitle(std::size_t i, std::size_t n)
{
    const auto offset = static_cast<std::int64_t>(i) - static_cast<std::int64_t>(n / 2);
    // Appended rather than literal + std::string, which gcc 12 falsely warns of (-Wrestrict).
    std::string title = offset > 0 ? "T+" : "T";
    title += std::to_string(offset);
    return title;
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
    const auto& riseSits =
        dynamic_cast<const RiseSitTimesV2&>(manager.getAnalyser(handle).getPostAnalysis(RiseSitTimesV2::kKey));
    addRows(riseSits.getTransitions());
}

void ExportRiseSits::addRows(const std::map<std::uint32_t, std::unique_ptr<TransitionV2>>& transitions)
{
    for (const auto& [sample, transition] : transitions) {
        if (!(transition->transitionTime > kShortestTransitionSeconds))
            continue;
        rows.push_back({transition->time, transition->kind == TransitionV2::kSit ? 1 : 0, transition->transitionTime,
                        transition->windowValues});
    }
}

void ExportRiseSits::writeFile(const std::wstring& outputFolder, const std::string& recordingName,
                               const std::string& analysisCode, const std::string& batchTag)
{
    if (!hasRows())
        return;
    const std::size_t n = rows.front().windowValues.size();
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
    file.commit();
}

void ExportRiseSits::writeRows(std::ostream& out)
{
    CsvLine line(separator);
    for (const RiseSitRow& row : rows) {
        std::ostringstream seconds;
        seconds << row.transitionSeconds;
        line.dateTime(row.time).integer(row.transitionKind).text(seconds.str());
        for (std::int32_t value : row.windowValues)
            line.integer(value);
        line.writeTo(out, row.windowValues.empty());
    }
}

}  // namespace kiv
