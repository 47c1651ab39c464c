#pragma once
// Data section of KIV8 (device code 8) and LapTAC (device code 6) recordings: one 15-second
// summary record per slot, 15 slots to a 256-byte page, every page closed by a clock stamp.
// The read rebuilds the recording's start and stop from the stamps and stretches, shortens
// or splits records so that their durations follow the logger's clock.

#include <cstdint>
#include <vector>

#include "core/parse/DateTime.h"
#include "core/parse/DatxDataSection.h"
#include "core/parse/Kiv8SectionRecord.h"

namespace kiv {

class DatxDataSection_KIV8 : public DatxDataSection {
public:
    static constexpr std::size_t kPageBytes = 256;
    static constexpr std::size_t kSlotsPerPage = 15;
    static constexpr std::int64_t kPageSeconds = 225;
    static constexpr int kDeviceCodeKiv8 = 8;
    static constexpr int kDeviceCodeLaptac = 6;

    struct PageStamp {
        bool decoded = false;
        DateTime time;
        bool engagement = false;
    };

    DatxDataSection_KIV8() : DatxDataSection(DATX_SECTION_KIV8) {}

    void reset() override;
    bool read(std::istream& in, std::uint32_t fileLength, DatxHeader& header, DatxSensorData& sensorData) override;

    // The stamp of the page that starts at `page` (kPageBytes bytes).
    static PageStamp decodePageStamp(const std::uint8_t* page, int deviceCode);
    // `latest` is the current local time plus one day: stamps from the future are not trusted.
    static bool isValidPageStamp(const DateTime& stamp, int deviceCode, const DateTime& latest);

    void findStartTime(const std::vector<std::uint8_t>& data, DatxHeader& header, const DateTime& latest) const;
    void findStopTime(const std::vector<std::uint8_t>& data, DatxHeader& header, const DateTime& latest) const;
    // Appends the record of one filled slot.
    void parseRecord(const std::uint8_t* slot);

    std::vector<Kiv8SectionRecord> records;
    std::int32_t totalSeconds = 0;

private:
    bool readRecords(std::istream& in, std::streamoff sectionStart, const std::vector<std::uint8_t>& data,
                     DatxHeader& header, const DateTime& latest);
    void correctTiming(std::int64_t elapsed, std::size_t pageRecords, std::int64_t& total);
};

}  // namespace kiv
