#pragma once
// What the 15-second and custom epoch exports share: the recording cut into epochs aligned to
// the clock, each with its totals from EpochTotals and its raw-sample AbsSumDiff per axis.
// The two differ in epoch length, alignment and how they write a line.

#include <vector>

#include "core/exports/CsvLine.h"
#include "core/exports/EpochRow.h"
#include "core/exports/EventTiming.h"
#include "core/exports/KivExportIndividual.h"

namespace kiv {

class EpochExport : public KivExportIndividual {
public:
    using KivExportIndividual::KivExportIndividual;

    bool canExport(KivFileManager& manager, FileHandle handle) override;
    void generateRows(KivFileManager& manager, FileHandle handle) override;
    void writeRows(std::ostream& out) override;
    bool hasRows() const override { return !rows.empty(); }

    std::vector<EpochRow> rows;
    EventTiming timing;
    std::uint32_t axisCount = 3;
    bool isLyingCapable = false;
    bool isCyclingCapable = false;

protected:
    virtual std::uint32_t epochSecondsOf() const = 0;
    // Seconds from the last epoch boundary to the recording start.
    virtual std::uint32_t secondsIntoEpoch(const DateTime& start) const = 0;
    // The clock time and the data-error seconds.
    virtual bool writesClockColumns() const = 0;
    virtual void writeSeconds(CsvLine& line, double seconds) const = 0;

private:
    void buildTitles();
};

}  // namespace kiv
