#pragma once
// Post-analysis "PA_DAILY_SUMMARIES": per validation day, the time in each posture, the steps
// and whether the day counts as a valid day of wear. The transfer tool's wear-time model and
// the validation log read its records in step with the validator's days.

#include <vector>

#include "core/analysis/DailySummaryRecord.h"
#include "core/analysis/PostAnalysis.h"

namespace kiv {

class DailySummaries : public PostAnalysis {
public:
    static constexpr const char* kKey = "PA_DAILY_SUMMARIES";
    static constexpr std::uint32_t kFullDaySeconds = 86400;
    // Non-wear and stuck time a full day may hold and still be valid.
    static constexpr double kMostExcludedSeconds = 14400.0;

    explicit DailySummaries(std::string key = kKey) : PostAnalysis(std::move(key)) {}

    void run(const DatxFileParser& parser, const DatxFileValidator& validator, const KivAnalyser& analyser) override;
    void reset() override { days_.clear(); }

    const std::vector<DailySummaryRecord>& getDaySummaries() const { return days_; }

private:
    std::vector<DailySummaryRecord> days_;
};

}  // namespace kiv
