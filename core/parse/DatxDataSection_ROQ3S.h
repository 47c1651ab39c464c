#pragma once
// Data section of ROQ3S recordings (device code 41): one eight-byte record per 15-second
// period, with run records that stand for many still periods.

#include <vector>

#include "core/parse/DatxDataSection.h"
#include "core/parse/RoqPeriodRecord.h"

namespace kiv {

class DatxDataSection_ROQ3S : public DatxDataSection {
public:
    static constexpr std::size_t kRecordBytes = 8;
    static constexpr std::int32_t kSecondsPerPeriod = 15;

    DatxDataSection_ROQ3S() : DatxDataSection(DATX_SECTION_ROQ3S) {}

    void reset() override;
    bool read(std::istream& in, std::uint32_t fileLength, DatxHeader& header, DatxSensorData& sensorData) override;

    // Appends the records of `bytes` up to the terminator. A record is read only while
    // more than eight bytes remain from its start.
    void appendRecords(const std::vector<std::uint8_t>& bytes);

    std::vector<RoqPeriodRecord> records;
    std::int32_t totalSeconds = 0;

private:
    void appendUntilTerminator(const std::vector<std::uint8_t>& bytes);
    void appendPlain(const std::uint8_t* b);

    std::int64_t total_ = 0;
};

}  // namespace kiv
