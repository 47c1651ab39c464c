/*
 * Takes a recording's start and stop from the big-endian clock stamps in its pages and leaves the
 * page-by-page reading to StampedPages. The start comes from the first usable stamp and the stop
 * from the last one behind page 0; both go into the header, followed by an update of its sample
 * count. read() and the short methods at the end pass this object to StampedPages, which does the
 * work on its records.
 */
#include "core/parse/DatxDataSection_ROQ8.h"

#include "core/parse/DatxHeader.h"
#include "core/parse/SectionTime.h"
#include "core/parse/StampedPages.h"
#include "core/parse/SummaryPageStamp.h"

namespace kiv {

namespace {
constexpr std::size_t kFirstRecordAt = 0;
constexpr std::size_t kStampAt = 245;  // base, offset (big-endian) and time zone
constexpr int kFirstUsableYear = 2019;
constexpr int kLastUsableYear = 2034;
}  // namespace

void DatxDataSection_ROQ8::reset()
{
    clearData();
    records.clear();
    pageCorrections.clear();
}

DateTime DatxDataSection_ROQ8::decodePageStamp(const std::uint8_t* page)
{
    const SummaryPageStamp s = SummaryPageStamp::readBigEndian(page + kStampAt, true);
    DateTime t = section_time::pageClockEpoch();
    // Without a time the result is the epoch moved by the time zone, so callers have to ask
    // isUsable() before they use it.
    if (s.hasTime())
        t.addSeconds(s.clockSeconds());
    t.addSeconds(s.timeZoneSeconds());
    return t;
}

bool DatxDataSection_ROQ8::isUsable(const DateTime& stamp)
{
    return stamp.year >= kFirstUsableYear && stamp.year <= kLastUsableYear;
}

// A partial page at the end is not searched. If no page has a usable stamp, the header keeps the
// start it came with.
void DatxDataSection_ROQ8::findStartTime(const std::vector<std::uint8_t>& data, DatxHeader& header) const
{
    for (std::size_t at = 0; at + kPageBytes <= data.size(); at += kPageBytes) {
        DateTime stamp = decodePageStamp(data.data() + at);
        if (!isUsable(stamp))
            continue;
        // The stamp is taken as the end of its page, so the start lies one page length before it.
        stamp.addSeconds(-static_cast<int>(kPageSeconds));
        header.startDateTime = stamp;
        header.updateSampleCount();
        return;
    }
}

// Three pages are tried in the order 2, 1. With a single page, or without a usable stamp, the
// header keeps its stop time.
void DatxDataSection_ROQ8::findStopTime(const std::vector<std::uint8_t>& data, DatxHeader& header) const
{
    // Page 0's stamp only ever gives the start.
    for (std::size_t page = data.size() / kPageBytes; page-- > 1;) {
        const DateTime stamp = decodePageStamp(data.data() + page * kPageBytes);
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

void DatxDataSection_ROQ8::parsePage(const std::uint8_t* page)
{
    StampedPages::parsePage(*this, page, kFirstRecordAt);
}

DateTime DatxDataSection_ROQ8::processPageStamp(const std::uint8_t* page, std::uint32_t pageIndex,
                                                const DateTime& previous)
{
    return StampedPages::processPageStamp(*this, page, pageIndex, previous);
}

void DatxDataSection_ROQ8::appendGapRecord(std::int64_t seconds)
{
    StampedPages::appendGapRecord(*this, seconds);
}

void DatxDataSection_ROQ8::applyDayCorrections(const DateTime& start)
{
    StampedPages::applyDayCorrections(*this, start);
}

}  // namespace kiv
