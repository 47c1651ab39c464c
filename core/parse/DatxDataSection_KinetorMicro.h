#pragma once
// Data section of KinetorMicro recordings (device code 82): 11 records of 15 seconds to a
// 256-byte page, every page stamped by the logger's clock. Large clock jumps become gap
// records; small deviations are summed per block of pages and moved into idle stretches
// of the next block.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "core/parse/DateTime.h"
#include "core/parse/DatxDataSection.h"
#include "core/parse/KinetorMicroRecord.h"

namespace kiv {

class DatxDataSection_KinetorMicro : public DatxDataSection {
public:
    static constexpr std::size_t kPageBytes = 256;
    static constexpr std::size_t kRecordsPerPage = 11;
    static constexpr std::int64_t kPageSeconds = 165;
    // A clock running ahead by more than this is a gap without data.
    static constexpr std::int64_t kLargestDeviation = 300;

    DatxDataSection_KinetorMicro() : DatxDataSection(DATX_SECTION_KINETOR_MICRO) {}

    void reset() override;
    bool read(std::istream& in, std::uint32_t fileLength, DatxHeader& header, DatxSensorData& sensorData) override;

    // The stamp of the page at `page`, and whether it is usable (a year of 2019-2034).
    static DateTime decodePageStamp(const std::uint8_t* page);
    static bool isUsable(const DateTime& stamp);

    std::vector<KinetorMicroRecord> records;
    std::map<std::uint32_t, std::int32_t> pageCorrections;

private:
    friend class StampedPages;
    static constexpr std::int64_t kStartBeforeStampSeconds = 225;

    void findStartTime(const std::vector<std::uint8_t>& data, DatxHeader& header) const;
    void findStopTime(const std::vector<std::uint8_t>& data, DatxHeader& header) const;
    // The page loop's steps (StampedPages): one page's records, its stamp, a gap where the
    // clock jumped ahead, and the deviations moved into idle stretches at the end.
    void parsePage(const std::uint8_t* page);
    DateTime processPageStamp(const std::uint8_t* page, std::uint32_t pageIndex, const DateTime& previous);
    void appendGapRecord(std::int64_t seconds);
    void applyDayCorrections(const DateTime& start);
};

}  // namespace kiv
