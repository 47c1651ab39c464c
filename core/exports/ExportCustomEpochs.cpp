#include "core/exports/ExportCustomEpochs.h"

#include <limits>

#include "base/Log.h"
#include "core/exports/exportCells.h"

namespace kiv {

ExportCustomEpochs::ExportCustomEpochs(std::string key) : EpochExport(std::move(key)) { buildFileTag(); }

void ExportCustomEpochs::configure(const ExportParameters& parameters)
{
    for (const ExportParameter& parameter : parameters) {
        if (parameter.key != kEpochSecondsKey)
            continue;
        // An epoch of no seconds never advances; one that does not fit is no epoch either.
        if (parameter.value < 1 || parameter.value > std::numeric_limits<std::uint32_t>::max()) {
            KIVLOG(WARNING) << "Custom epochs: ignoring an epoch of " << parameter.value << " seconds";
            continue;
        }
        epochSeconds = static_cast<std::uint32_t>(parameter.value);
    }
    buildFileTag();
}

void ExportCustomEpochs::buildFileTag()
{
    const std::uint32_t s = epochSeconds;
    if (s <= 59)
        fileTag = "Epochs" + std::to_string(s) + "s";
    else if (s % 3600 == 0)
        fileTag = "Epochs" + std::to_string(s / 3600) + "h";
    else if (s % 60 == 0)
        fileTag = "Epochs" + std::to_string(s / 60) + "m";
    else
        fileTag = "Epochs" + std::to_string(s) + "s";
}

void ExportCustomEpochs::buildTitles()
{
    columnTitles = {"Time",
                    "Time(approx)",
                    "StepCount",
                    "Activity Score (MET.s)",
                    "Sedentary Time (s)",
                    "Upright Time (s)",
                    "Stepping Time (s)"};
    appendClassTitles();
    columnTitles.insert(columnTitles.end(),
                        {"Data Errors (s)", "Sedentary to Upright Movements", "Upright to Sedentary Movements"});
    for (std::uint32_t c = 1; c <= axisCount; ++c)
        columnTitles.push_back("Sum(abs(dChannel" + std::to_string(c) + "))");
}

void ExportCustomEpochs::writeRows(std::ostream& out)
{
    std::string line;
    auto seconds = [&](double value) {
        appendFixed(line, value, 2);
        line += separator;
    };
    for (const EpochRow& row : rows) {
        line.clear();
        appendFixed(line, row.dayNumber, 10);
        line += separator;
        appendDateTime(line, row.approxTime);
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
        seconds(row.dataErrorSeconds);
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
