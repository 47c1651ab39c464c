/*
 * Finds a recording's start and stop from the clock stamps in its pages and leaves the
 * page-by-page reading to StampedPages. read() passes this object to StampedPages, and the short
 * methods at the end hand the single steps there as well, parsePage() adding this layout's first
 * record position. The start search runs forward and the stop search backward. The stop is
 * compared with header.startDateTime, so the start has to be set first.
 */
#include "core/parse/DatxDataSection_KinetorMicro.h"

#include "core/parse/DatxHeader.h"
#include "core/parse/SectionTime.h"
#include "core/parse/StampedPages.h"
#include "core/parse/SummaryPageStamp.h"

namespace kiv {

namespace {
constexpr std::size_t kFirstRecordAt = 1;
constexpr std::size_t kStampAt = 239;  // base, offset (little-endian) and time zone
constexpr int kFirstUsableYear = 2019;
constexpr int kLastUsableYear = 2034;

// Without usable stamps a recording is taken to span one second per page.
std::int64_t fallbackSeconds(const std::vector<std::uint8_t>& data)
{
    // Integer division drops a partial page: 2600 bytes count as 10 pages and so as 10 seconds.
    return static_cast<std::int64_t>(data.size() / DatxDataSection_KinetorMicro::kPageBytes);
}
}  // namespace

void DatxDataSection_KinetorMicro::reset()
{
    clearData();
    records.clear();
}

DateTime DatxDataSection_KinetorMicro::decodePageStamp(const std::uint8_t* page)
{
    const SummaryPageStamp s = SummaryPageStamp::readLittleEndian(page + kStampAt, true);
    DateTime t = section_time::pageClockEpoch();
    // The time zone is added even where the stamp holds no time, so a result says nothing until
    // isUsable() has checked its year.
    if (s.hasTime())
        t.addSeconds(s.clockSeconds());
    t.addSeconds(s.timeZoneSeconds());
    return t;
}

bool DatxDataSection_KinetorMicro::isUsable(const DateTime& stamp)
{
    return stamp.year >= kFirstUsableYear && stamp.year <= kLastUsableYear;
}

void DatxDataSection_KinetorMicro::findStartTime(const std::vector<std::uint8_t>& data, DatxHeader& header) const
{
    DateTime start;
    bool found = false;
    for (std::size_t at = 0; at + kPageBytes <= data.size() && !found; at += kPageBytes) {
        start = decodePageStamp(data.data() + at);
        found = isUsable(start);
    }
    if (found) {
        // A first usable stamp of 12:03:45 gives a start of 12:00:00, 225 seconds earlier.
        start.addSeconds(-static_cast<int>(kStartBeforeStampSeconds));
    } else {
        start.setToNow();
        section_time::addSeconds(start, -fallbackSeconds(data));
    }
    header.startDateTime = start;
    header.updateSampleCount();
}

// With four pages the loop looks at pages 3, 2 and 1; with one page or none it does not run and
// the fallback applies.
void DatxDataSection_KinetorMicro::findStopTime(const std::vector<std::uint8_t>& data, DatxHeader& header) const
{
    // Page 0's stamp only ever gives the start.
    for (std::size_t page = data.size() / kPageBytes; page-- > 1;) {
        const DateTime stamp = decodePageStamp(data.data() + page * kPageBytes);
        if (!isUsable(stamp))
            continue;
        header.stopDateTime = stamp;
        header.updateSampleCount();
        if (header.startDateTime.secondsUntil(stamp) >= 0)
            return;
        // The last usable stamp lies before the start, so earlier pages are not tried and the stop
        // set above is replaced by the fallback.
        break;
    }
    header.stopDateTime = header.startDateTime;
    section_time::addSeconds(header.stopDateTime, fallbackSeconds(data));
    header.updateSampleCount();
}

bool DatxDataSection_KinetorMicro::read(std::istream& in, std::uint32_t fileLength, DatxHeader& header, DatxSensorData&)
{
    return StampedPages::read(*this, in, fileLength, header, "KinetorMicro");
}

void DatxDataSection_KinetorMicro::parsePage(const std::uint8_t* page)
{
    StampedPages::parsePage(*this, page, kFirstRecordAt);
}

DateTime DatxDataSection_KinetorMicro::processPageStamp(const std::uint8_t* page, std::uint32_t pageIndex,
                                                        const DateTime& previous)
{
    return StampedPages::processPageStamp(*this, page, pageIndex, previous);
}

void DatxDataSection_KinetorMicro::appendGapRecord(std::int64_t seconds)
{
    StampedPages::appendGapRecord(*this, seconds);
}

void DatxDataSection_KinetorMicro::applyDayCorrections(const DateTime& start)
{
    StampedPages::applyDayCorrections(*this, start);
}

}  // namespace kiv
