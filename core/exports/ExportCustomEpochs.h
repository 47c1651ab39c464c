#pragma once
// Epochs of a length the export parameters give ("CUSTOM_EPOCH_SECONDS", 15 s unless set),
// aligned to the time of day, with the clock time, data-error seconds and two decimals.

#include "core/exports/EpochExport.h"

namespace kiv {

class ExportCustomEpochs : public EpochExport {
public:
    static constexpr const char* kKey = "EXPORT_CUSTOM_EPOCHS";
    static constexpr const char* kEpochSecondsKey = "CUSTOM_EPOCH_SECONDS";

    explicit ExportCustomEpochs(std::string key);

    void configure(const ExportParameters& parameters) override;

    std::uint32_t epochSeconds = 15;

protected:
    std::uint32_t epochSecondsOf() const override { return epochSeconds; }
    std::uint32_t secondsIntoEpoch(const DateTime& start) const override
    {
        return static_cast<std::uint32_t>(start.second + start.minute * 60 + start.hour * 3600);
    }
    bool writesClockColumns() const override { return true; }
    void writeSeconds(CsvLine& line, double seconds) const override { line.fixed(seconds, 2); }

private:
    void buildFileTag();
};

}  // namespace kiv
