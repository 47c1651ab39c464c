#pragma once
// The page loop of the sections whose loggers stamp every page of summary records with their
// clock. Each page's records are decoded, then its stamp is held against the time the page
// should have ended at: a clock ahead by more than the section's largest deviation is a gap
// without data, a smaller deviation is kept per page for DayBlockCorrection. An unusable
// stamp is taken to be exactly one page later than the previous one.

#include <cstdint>
#include <istream>
#include <stdexcept>
#include <vector>

#include "base/Log.h"
#include "core/parse/DateTime.h"
#include "core/parse/DatxHeader.h"
#include "core/parse/DayBlockCorrection.h"
#include "core/parse/SectionBytes.h"
#include "core/parse/SectionTime.h"

namespace kiv {

class StampedPages {
public:
    // The whole read of such a section: whole pages only; start and stop from the section's own
    // stamp search, then the page loop. A time out of the calendar's range makes the section
    // invalid, logged with the section's `name`, and leaves no records behind.
    template <typename Section>
    static bool read(Section& section, std::istream& in, std::uint32_t fileLength, DatxHeader& header,
                     std::size_t firstRecordAt, const char* name)
    {
        std::vector<std::uint8_t> data;
        readSectionBytes(in, fileLength, data);
        if (data.empty() || data.size() % Section::PAGE_BYTES != 0)
            return false;
        section.records.clear();
        section.pageCorrections.clear();
        try {
            section.findStartTime(data, header);
            section.findStopTime(data, header);
            decode(section, data, header.startDateTime, firstRecordAt);
        } catch (const std::out_of_range& e) {
            KIVLOG(WARNING) << "Invalid recording time in " << name << " data section: " << e.what();
            section.records.clear();
            section.pageCorrections.clear();
            return false;
        }
        return true;
    }

    // `Section` names PAGE_BYTES, RECORDS_PER_PAGE, PAGE_SECONDS, LARGEST_DEVIATION,
    // decodePageStamp and isUsable, and holds `records` and `pageCorrections`; its records
    // start `firstRecordAt` bytes into a page. `start` is the recording's start time.
    // Calendar range errors raise std::out_of_range.
    template <typename Section>
    static void decode(Section& section, const std::vector<std::uint8_t>& data, const DateTime& start,
                       std::size_t firstRecordAt)
    {
        using Record = typename decltype(Section::records)::value_type;
        section.records.reserve(data.size() / Section::PAGE_BYTES * Section::RECORDS_PER_PAGE);
        DateTime previous = start;
        for (std::size_t page = 0; (page + 1) * Section::PAGE_BYTES <= data.size(); ++page) {
            const std::uint8_t* bytes = data.data() + page * Section::PAGE_BYTES;
            for (std::size_t r = 0; r < Section::RECORDS_PER_PAGE; ++r)
                section.records.push_back(Record::decode(bytes + firstRecordAt + r * Record::RECORD_BYTES));
            previous = pageTime(section, bytes, static_cast<std::uint32_t>(page), previous);
        }
        DayBlockCorrection::apply(section.records, section.pageCorrections, section_time::secondOfDay(start),
                                  Section::RECORDS_PER_PAGE);
    }

private:
    template <typename Section>
    static DateTime pageTime(Section& section, const std::uint8_t* page, std::uint32_t pageIndex,
                             const DateTime& previous)
    {
        using Record = typename decltype(Section::records)::value_type;
        DateTime stamp = Section::decodePageStamp(page);
        if (!Section::isUsable(stamp)) {
            stamp = previous;
            stamp.addSeconds(static_cast<int>(Section::PAGE_SECONDS));
            return stamp;
        }
        const std::int64_t deviation = previous.secondsUntil(stamp) - Section::PAGE_SECONDS;
        if (deviation > Section::LARGEST_DEVIATION)
            section.records.push_back(Record::gap(section_time::checkedSeconds(deviation), &section.records.back()));
        else if (deviation != 0)
            section.pageCorrections[pageIndex] = section_time::checkedSeconds(deviation);
        return stamp;
    }
};

}  // namespace kiv
