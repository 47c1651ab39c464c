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
                     const char* name)
    {
        std::vector<std::uint8_t> data;
        readSectionBytes(in, fileLength, data);
        if (data.empty() || data.size() % Section::kPageBytes != 0)
            return false;
        section.records.clear();
        section.pageCorrections.clear();
        try {
            section.findStartTime(data, header);
            section.findStopTime(data, header);
            decode(section, data, header.startDateTime);
        } catch (const std::out_of_range& e) {
            KIVLOG(WARNING) << "Invalid recording time in " << name << " data section: " << e.what();
            section.records.clear();
            section.pageCorrections.clear();
            return false;
        }
        return true;
    }

    // `Section` names kPageBytes, kRecordsPerPage, kPageSeconds, kLargestDeviation,
    // decodePageStamp, isUsable, parsePage, processPageStamp, appendGapRecord and
    // applyDayCorrections, and holds `records` and `pageCorrections`. `start` is the
    // recording's start time. Calendar range errors raise std::out_of_range.
    template <typename Section>
    static void decode(Section& section, const std::vector<std::uint8_t>& data, const DateTime& start)
    {
        section.records.reserve(data.size() / Section::kPageBytes * Section::kRecordsPerPage);
        DateTime previous = start;
        for (std::size_t page = 0; (page + 1) * Section::kPageBytes <= data.size(); ++page) {
            const std::uint8_t* bytes = data.data() + page * Section::kPageBytes;
            section.parsePage(bytes);
            previous = section.processPageStamp(bytes, static_cast<std::uint32_t>(page), previous);
        }
        section.applyDayCorrections(start);
    }

    // The records of one page, which start `firstRecordAt` bytes into it.
    template <typename Section>
    static void parsePage(Section& section, const std::uint8_t* page, std::size_t firstRecordAt)
    {
        using Record = typename decltype(Section::records)::value_type;
        for (std::size_t r = 0; r < Section::kRecordsPerPage; ++r)
            section.records.push_back(Record::decode(page + firstRecordAt + r * Record::kRecordBytes));
    }

    template <typename Section>
    static void appendGapRecord(Section& section, std::int64_t seconds)
    {
        using Record = typename decltype(Section::records)::value_type;
        section.records.push_back(Record::gap(section_time::checkedSeconds(seconds), &section.records.back()));
    }

    template <typename Section>
    static void applyDayCorrections(Section& section, const DateTime& start)
    {
        DayBlockCorrection::apply(section.records, section.pageCorrections, section_time::secondOfDay(start),
                                  Section::kRecordsPerPage);
    }

    // The time the page ended at, by its stamp held against `previous`, the end of the page
    // before it.
    template <typename Section>
    static DateTime processPageStamp(Section& section, const std::uint8_t* page, std::uint32_t pageIndex,
                                     const DateTime& previous)
    {
        DateTime stamp = Section::decodePageStamp(page);
        if (!Section::isUsable(stamp)) {
            stamp = previous;
            stamp.addSeconds(static_cast<int>(Section::kPageSeconds));
            return stamp;
        }
        const std::int64_t deviation = previous.secondsUntil(stamp) - Section::kPageSeconds;
        if (deviation > Section::kLargestDeviation)
            section.appendGapRecord(deviation);
        else if (deviation != 0)
            section.pageCorrections[pageIndex] = section_time::checkedSeconds(deviation);
        return stamp;
    }
};

}  // namespace kiv
