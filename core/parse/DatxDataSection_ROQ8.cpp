#include "core/parse/DatxDataSection_ROQ8.h"

#include "core/parse/DatxHeader.h"
#include "core/parse/SectionTime.h"
#include "core/parse/StampedPages.h"
#include "core/parse/SummaryPageStamp.h"

namespace kiv {

namespace {
constexpr std::size_t FIRST_RECORD_AT = 0;
constexpr std::size_t STAMP_AT = 245;  // base, offset (big-endian) and time zone
constexpr int FIRST_USABLE_YEAR = 2019;
constexpr int LAST_USABLE_YEAR = 2034;
}  // namespace

void DatxDataSection_ROQ8::reset()
{
    clearData();
    records.clear();
    pageCorrections.clear();
}

DateTime DatxDataSection_ROQ8::decodePageStamp(const std::uint8_t* page)
{
    const SummaryPageStamp s = SummaryPageStamp::readBigEndian(page + STAMP_AT, true);
    DateTime t = section_time::pageClockEpoch();
    if (s.hasTime())
        t.addSeconds(s.clockSeconds());
    t.addSeconds(s.timeZoneSeconds());
    return t;
}

bool DatxDataSection_ROQ8::isUsable(const DateTime& stamp)
{
    return stamp.year >= FIRST_USABLE_YEAR && stamp.year <= LAST_USABLE_YEAR;
}

void DatxDataSection_ROQ8::findStartTime(const std::vector<std::uint8_t>& data, DatxHeader& header) const
{
    for (std::size_t at = 0; at + PAGE_BYTES <= data.size(); at += PAGE_BYTES) {
        DateTime stamp = decodePageStamp(data.data() + at);
        if (!isUsable(stamp))
            continue;
        stamp.addSeconds(-static_cast<int>(PAGE_SECONDS));
        header.startDateTime = stamp;
        header.updateSampleCount();
        return;
    }
}

void DatxDataSection_ROQ8::findStopTime(const std::vector<std::uint8_t>& data, DatxHeader& header) const
{
    // Page 0's stamp only ever gives the start.
    for (std::size_t page = data.size() / PAGE_BYTES; page-- > 1;) {
        const DateTime stamp = decodePageStamp(data.data() + page * PAGE_BYTES);
        if (!isUsable(stamp))
            continue;
        header.stopDateTime = stamp;
        header.updateSampleCount();
        return;
    }
}

bool DatxDataSection_ROQ8::read(std::istream& in, std::uint32_t fileLength, DatxHeader& header, DatxSensorData&)
{
    return StampedPages::read(*this, in, fileLength, header, "ROQ8");
}

void DatxDataSection_ROQ8::parsePage(const std::uint8_t* page) { StampedPages::parsePage(*this, page, FIRST_RECORD_AT); }

DateTime DatxDataSection_ROQ8::processPageStamp(const std::uint8_t* page, std::uint32_t pageIndex, const DateTime& previous)
{
    return StampedPages::processPageStamp(*this, page, pageIndex, previous);
}

void DatxDataSection_ROQ8::appendGapRecord(std::int64_t seconds) { StampedPages::appendGapRecord(*this, seconds); }

void DatxDataSection_ROQ8::applyDayCorrections(const DateTime& start) { StampedPages::applyDayCorrections(*this, start); }

}  // namespace kiv
