/*
 * Turns a section of fixed-size pages, each with record slots and a clock stamp, into a list of
 * records whose durations match the header's start and stop. The whole section is loaded first;
 * the start is then derived from the first good stamp and the stop from the last good one. The
 * start must come first, because the stop search falls back on it and the page walk measures
 * elapsed time from it. The walk then lengthens, shortens or pads the records to follow the
 * stamps, and finally moves the stop if the sum still differs.
 */
#include "core/parse/DatxDataSection_KIV8.h"

#include <cstring>
#include <stdexcept>

#include "base/Log.h"
#include "core/parse/DatxHeader.h"
#include "core/parse/SectionBytes.h"
#include "core/parse/SectionEndMarker.h"
#include "core/parse/SectionTime.h"
#include "core/parse/SummaryPageStamp.h"

namespace kiv {

namespace {
constexpr std::size_t kStampBaseAt = 245;    // code 8: base and offset, big-endian
constexpr std::size_t kStampBcdAt = 246;     // code 6: hour, minute, second, day, month, year
// A code 8 stamp with a lower base counts as not decoded, whatever time it yields.
constexpr std::uint32_t kLowestStampBase = 225;
constexpr std::uint32_t kEngagementOffsetBelow = 225;
// The stamp's two year digits are added to this, so a byte of 0x35 gives 35 and the year 2015.
constexpr int kBcdYearBase = 1980;
constexpr int kEarliestYear = 2015;
constexpr std::int64_t kSecondsPerDay = 86400;
// A clock running ahead by this much or more is a gap without data; less is spread over
// the last record.
constexpr std::int64_t kGapFromSeconds = 250;
// A page whose stamps fall short of its records by more seconds than this is left uncorrected.
constexpr std::int64_t kLargestShortfall = 14;
constexpr int kStartModeImmediate = 1;
constexpr int kStopReasonUsb = 64;

// Tens are in the high four bits, ones in the low four: 0x47 gives 47. Digits above nine are not
// rejected here, so 0x1F gives 25; the calendar check on the finished stamp comes later.
int fromBcd(std::uint8_t b)
{
    return (b >> 4) * 10 + (b & 0x0F);
}

bool isTailAt(const std::vector<std::uint8_t>& data, std::size_t at)
{
    // The length test comes first so that the comparison cannot run past the end of the data.
    return at + kSectionEndMarkerLength <= data.size() &&
           std::memcmp(data.data() + at, kSectionEndMarker, kSectionEndMarkerLength) == 0;
}

bool isGood(const DatxDataSection_KIV8::PageStamp& s, int deviceCode, const DateTime& latest)
{
    return s.decoded && DatxDataSection_KIV8::isValidPageStamp(s.time, deviceCode, latest);
}
}  // namespace

void DatxDataSection_KIV8::reset()
{
    clearData();
    records.clear();
}

// Device code 8 uses the base and offset form; every other code is read as BCD. The page must be
// readable up to its stamp bytes, as no length is checked here.
DatxDataSection_KIV8::PageStamp DatxDataSection_KIV8::decodePageStamp(const std::uint8_t* page, int deviceCode)
{
    PageStamp s;
    if (deviceCode == kDeviceCodeKiv8) {
        const SummaryPageStamp stamp = SummaryPageStamp::readBigEndian(page + kStampBaseAt, false);
        s.time = section_time::pageClockEpoch();
        s.time.addSeconds(stamp.clockSeconds());
        s.decoded = stamp.base >= kLowestStampBase;
        s.engagement = stamp.offset < kEngagementOffsetBelow;
        return s;
    }
    const std::uint8_t* b = page + kStampBcdAt;
    s.time = DateTime(fromBcd(b[5]) + kBcdYearBase, fromBcd(b[4]), fromBcd(b[3]), fromBcd(b[0]), fromBcd(b[1]),
                      fromBcd(b[2]));
    s.decoded = true;
    return s;
}

void DatxDataSection_KIV8::parseRecord(const std::uint8_t* slot)
{
    records.push_back(Kiv8SectionRecord::fromSlot(slot));
}

// Accepts calendar times from 2015 on that lie strictly before `latest`.
bool DatxDataSection_KIV8::isValidPageStamp(const DateTime& stamp, int deviceCode, const DateTime& latest)
{
    if (!stamp.isValidCalendarTime() || stamp.year < kEarliestYear)
        return false;
    if (stamp.secondsUntil(latest) <= 0)
        return false;
    // The clock was never set: the stamp counts from the clock's zero day.
    const DateTime zero = section_time::pageClockEpoch();
    return !(deviceCode == kDeviceCodeKiv8 && stamp.year == zero.year && stamp.month == zero.month &&
             stamp.day == zero.day);
}

void DatxDataSection_KIV8::findStartTime(const std::vector<std::uint8_t>& data, DatxHeader& header,
                                         const DateTime& latest) const
{
    std::int64_t pagesBefore = 0;
    for (std::size_t at = 0; at + kPageBytes < data.size(); at += kPageBytes, ++pagesBefore) {
        const PageStamp s = decodePageStamp(data.data() + at, header.deviceCode);
        if (!isGood(s, header.deviceCode, latest))
            continue;
        header.startDateTime = s.time;
        // A stamp marks the end of its page, so the start lies one page earlier, plus one page for
        // each page skipped before it. With the first good stamp on the third page, the start is
        // that stamp minus three page lengths. Without a good stamp the header's start stays as it
        // was.
        header.startDateTime.addSeconds(-kPageSeconds);
        header.updateSampleCount();
        section_time::addSeconds(header.startDateTime, -kPageSeconds * pagesBefore);
        header.updateSampleCount();
        header.startMode = kStartModeImmediate;
        return;
    }
}

void DatxDataSection_KIV8::findStopTime(const std::vector<std::uint8_t>& data, DatxHeader& header,
                                        const DateTime& latest) const
{
    const auto length = static_cast<std::int64_t>(data.size());
    std::int64_t last = length - static_cast<std::int64_t>(kPageBytes);
    if (header.deviceCode == kDeviceCodeLaptac) {
        // For this device the last page is the one that ends where the marker begins, so the
        // marker is searched from the end backwards.
        for (std::int64_t t = length - static_cast<std::int64_t>(kSectionEndMarkerLength); t >= 2; --t) {
            if (isTailAt(data, static_cast<std::size_t>(t))) {
                last = t - static_cast<std::int64_t>(kPageBytes);
                break;
            }
        }
    }
    std::int64_t passed = 0;
    bool anyDecoded = false;
    PageStamp s;
    for (std::int64_t at = last; at >= 0; at -= static_cast<std::int64_t>(kPageBytes)) {
        s = decodePageStamp(data.data() + at, header.deviceCode);
        anyDecoded = true;
        if (isGood(s, header.deviceCode, latest)) {
            header.stopDateTime = s.time;
            header.updateSampleCount();
            header.stopReason = kStopReasonUsb;
            break;
        }
        ++passed;
    }
    // Zero means that the newest page gave the stop itself, or that the data is shorter than a
    // page; either way nothing is left to extrapolate.
    if (passed == 0)
        return;
    // Here `s` is the stamp the loop stopped at, or the bad one of the earliest page tried. Two
    // bad pages after a good one give that stamp plus two page lengths; with no good stamp, all
    // pages tried are counted from the start.
    DateTime stop = anyDecoded && isValidPageStamp(s.time, header.deviceCode, latest) ? s.time : header.startDateTime;
    section_time::addSeconds(stop, kPageSeconds * passed);
    header.stopDateTime = stop;
    header.updateSampleCount();
}

bool DatxDataSection_KIV8::read(std::istream& in, std::uint32_t fileLength, DatxHeader& header, DatxSensorData&)
{
    const std::streamoff sectionStart = in.tellg();
    std::vector<std::uint8_t> data;
    readSectionBytes(in, fileLength, data);
    if (data.empty())
        return false;
    records.clear();
    totalSeconds = 0;
    try {
        DateTime latest;
        latest.setToNow();
        // One day of tolerance, so that a logger clock somewhat ahead of this computer's is still
        // accepted.
        latest.addSeconds(static_cast<int>(kSecondsPerDay));
        findStartTime(data, header, latest);
        findStopTime(data, header, latest);
        if (!readRecords(in, sectionStart, data, header, latest))
            return false;
    } catch (const std::out_of_range& e) {
        KIVLOG(WARNING) << "Invalid recording time in KIV8 data section: " << e.what();
        records.clear();
        return false;
    }
    setProgress(1.0);
    return true;
}

bool DatxDataSection_KIV8::readRecords(std::istream& in, std::streamoff sectionStart,
                                       const std::vector<std::uint8_t>& data, DatxHeader& header,
                                       const DateTime& latest)
{
    const std::size_t n = data.size();
    const std::size_t pages = n / kPageBytes;
    records.reserve(pages * kSlotsPerPage);
    setProgress(0.0);
    std::int64_t total = 0;
    DateTime previous = header.startDateTime;
    std::size_t at = 0;
    for (; at + kPageBytes < n; at += kPageBytes) {
        const std::uint8_t* page = data.data() + at;
        // The marker after the last page: what follows is no page.
        if (isTailAt(data, at)) {
            at += kPageBytes;
            break;
        }
        std::size_t filled = 0;
        for (std::size_t slot = 0; slot < kSlotsPerPage; ++slot) {
            const std::uint8_t* bytes = page + slot * Kiv8SectionRecord::kSlotBytes;
            if (Kiv8SectionRecord::isEmptySlot(bytes))
                continue;
            parseRecord(bytes);
            total += Kiv8SectionRecord::kSecondsPerRecord;
            ++filled;
        }
        const PageStamp s = decodePageStamp(page, header.deviceCode);
        // A stamp must also lie after the previous page's time, so elapsed time passed on for
        // correction is always positive.
        const bool good = isGood(s, header.deviceCode, latest) && previous.secondsUntil(s.time) > 0;
        if (good) {
            // Done before the timing correction: on a page without records, that step may append a
            // gap, which would then receive the event instead.
            if (s.engagement && !records.empty())
                records.back().engagementEvent = 1;
            correctTiming(previous.secondsUntil(s.time), filled, total);
            previous = s.time;
        } else {
            // A page without a usable stamp is taken to last its nominal time, so the next good
            // stamp is compared with its own page only.
            previous.addSeconds(static_cast<int>(kPageSeconds));
        }
        setProgress(static_cast<double>(at / kPageBytes) / static_cast<double>(pages));
    }
    if (at < n) {
        // Loading the section may have left the stream in an end or fail state, which has to be
        // cleared for the seek to work. Reading can then go on behind the last page consumed.
        in.clear();
        in.seekg(sectionStart + static_cast<std::streamoff>(at));
    }
    records.shrink_to_fit();
    totalSeconds = section_time::checkedSeconds(total);

    // The records' durations always add up to the header's duration.
    if (totalSeconds != header.startDateTime.secondsUntil(header.stopDateTime)) {
        // The start is kept and the stop gives way, which also absorbs differences the page
        // corrections left alone.
        header.stopDateTime = header.startDateTime;
        header.stopDateTime.addSeconds(totalSeconds);
        header.updateSampleCount();
    }
    return true;
}

void DatxDataSection_KIV8::correctTiming(std::int64_t elapsed, std::size_t pageRecords, std::int64_t& total)
{
    const std::int64_t expected = Kiv8SectionRecord::kSecondsPerRecord * static_cast<std::int64_t>(pageRecords);
    // For a page without records, 300 elapsed seconds against 0 expected insert a gap of 300,
    // while 200 only lengthen the last record by 200.
    if (elapsed > expected && elapsed >= kGapFromSeconds) {
        const std::int32_t gap = section_time::checkedSeconds(elapsed - expected);
        // Inserted in front of the page's own records, so the missing time precedes them. `total`
        // must change with every correction, as the stop time is checked against it.
        records.insert(records.end() - static_cast<std::ptrdiff_t>(pageRecords), Kiv8SectionRecord::gap(gap));
        total += gap;
        return;
    }
    // A correction before the first record has nothing to act on.
    if (records.empty())
        return;
    if (elapsed > expected) {
        records.back().epochs += static_cast<std::int32_t>(elapsed - expected);
        total += elapsed - expected;
    } else if (elapsed < expected && expected - elapsed <= kLargestShortfall) {
        records.back().epochs -= static_cast<std::int32_t>(expected - elapsed);
        total -= expected - elapsed;
    }
}

}  // namespace kiv
