#include "core/exports/Export15sEpochs.h"

#include <cmath>

#include "core/exports/exportCells.h"

namespace kiv {

Export15sEpochs::Export15sEpochs(std::string key) : EpochExport(std::move(key))
{
    fileTag = "15sEpochs";
    writesSeparatorLine = false;
}

void Export15sEpochs::buildTitles()
{
    columnTitles = {"time", "StepCount", "Activity Score (MET.s)", "Sedentary Time (s)", "Upright Time (s)",
                    "Stepping Time (s)"};
    appendClassTitles();
    columnTitles.insert(columnTitles.end(), {"Sedentary to Upright Movements", "Upright to Sedentary Movements"});
    for (std::uint32_t c = 1; c <= axisCount; ++c)
        columnTitles.push_back("Sum(abs(dChannel" + std::to_string(c) + "))");
}

void Export15sEpochs::writeRows(std::ostream& out)
{
    std::string line;
    auto seconds = [&](double value) {
        appendInteger(line, static_cast<std::int32_t>(std::round(value)));
        line += separator;
    };
    for (const EpochRow& row : rows) {
        line.clear();
        appendFixed(line, row.dayNumber, 10);
        line += separator;
        appendInteger(line, row.stepCount);
        line += separator;
        appendFixed(line, row.activityScoreMetSeconds, 12);
        line += separator;
        seconds(row.sedentarySeconds);
        seconds(row.uprightSeconds);
        seconds(row.steppingSeconds);
        if (isCyclingCapable)
            seconds(row.cyclingSeconds);
        if (isLyingCapable) {
            seconds(row.primaryLyingSeconds);
            seconds(row.secondaryLyingSeconds);
            seconds(row.nonWearSeconds);
        }
        if (isCyclingCapable)
            seconds(row.seatedTransportSeconds);
        appendInteger(line, row.sedentaryToUprightCount);
        line += separator;
        appendInteger(line, row.uprightToSedentaryCount);
        for (std::uint32_t c = 0; c < row.axisCount; ++c) {
            line += separator;
            appendInteger(line, row.channelAbsSumDiff[c]);
        }
        line += '\n';
        out << line;
    }
}

}  // namespace kiv
