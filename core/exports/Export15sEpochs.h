#pragma once
// Fifteen-second epochs aligned to the minute, seconds rounded to whole numbers;
// comma-separated, without a "sep=;" line.

#include "core/exports/EpochExport.h"

namespace kiv {

class Export15sEpochs : public EpochExport {
public:
    static constexpr const char* kKey = "EXPORT_15S_EPOCHS";

    explicit Export15sEpochs(std::string key);

protected:
    std::uint32_t epochSecondsOf() const override { return 15; }
    std::uint32_t secondsIntoEpoch(const DateTime& start) const override
    {
        return static_cast<std::uint32_t>(start.second);
    }
    bool writesClockColumns() const override { return false; }
    void writeSeconds(CsvLine& line, double seconds) const override;
};

}  // namespace kiv
