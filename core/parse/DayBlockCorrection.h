#pragma once
// Moves the small clock deviations of the summary-record loggers into idle stretches.
//
// The deviations of a block of 338 pages (one day of 255-second pages), aligned to the
// recording's start time of day, are summed; the sum is then applied once, in the next
// block: added to the record that completes ten idle records, or taken out of a long
// enough idle stretch. The sum of the last block is never applied. Block positions count
// records as decoded, so removals made for earlier blocks do not shift them.

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

namespace kiv {

class DayBlockCorrection {
public:
    static constexpr std::int64_t kPagesPerBlock = 338;
    static constexpr std::int64_t kPageSeconds = 255;
    static constexpr std::int64_t kSecondsPerRecord = 15;
    static constexpr std::int64_t kIdleRecordsForExtension = 10;

    // `startSecondOfDay`: hour × 3600 + minute × 60 + second of the recording's start.
    // Record needs `duration`, `absSumDiff` and a static `gap(seconds, previous)`.
    template <typename Record>
    static void apply(std::vector<Record>& records, const std::map<std::uint32_t, std::int32_t>& pageCorrections,
                      std::int64_t startSecondOfDay, std::int64_t recordsPerPage)
    {
        const std::int64_t a = startSecondOfDay / kPageSeconds;
        std::int64_t limit = kPagesPerBlock;
        std::int64_t blockRecord = (kPagesPerBlock - a) * recordsPerPage;
        std::int64_t sum = 0;
        for (const auto& [page, deviation] : pageCorrections) {
            while (a + static_cast<std::int64_t>(page) > limit) {
                applySum(records, sum, blockRecord);
                limit += kPagesPerBlock;
                blockRecord += kPagesPerBlock * recordsPerPage;
                sum = 0;
            }
            sum += deviation;
        }
    }

private:
    template <typename Record>
    static void applySum(std::vector<Record>& records, std::int64_t sum, std::int64_t from)
    {
        if (sum > 0)
            extend(records, sum, from);
        else if (sum < 0)
            shorten(records, -sum, from);
    }

    // Index of the record that ends `length` consecutive idle records, scanning from `from`;
    // -1 when there is none.
    template <typename Record>
    static std::int64_t findIdleEnd(const std::vector<Record>& records, std::int64_t from, std::int64_t length)
    {
        std::int64_t run = 0;
        for (auto i = static_cast<std::size_t>(from); i < records.size(); ++i) {
            run = records[i].absSumDiff == 0 ? run + 1 : 0;
            if (run == length)
                return static_cast<std::int64_t>(i);
        }
        return -1;
    }

    template <typename Record>
    static void extend(std::vector<Record>& records, std::int64_t seconds, std::int64_t from)
    {
        if (from >= static_cast<std::int64_t>(records.size())) {
            records.push_back(Record::gap(clampSeconds(seconds), records.empty() ? nullptr : &records.back()));
            return;
        }
        const std::int64_t at = findIdleEnd(records, from, kIdleRecordsForExtension);
        if (at >= 0)
            records[static_cast<std::size_t>(at)].duration =
                clampSeconds(records[static_cast<std::size_t>(at)].duration + seconds);
    }

    template <typename Record>
    static void shorten(std::vector<Record>& records, std::int64_t seconds, std::int64_t from)
    {
        if (from >= static_cast<std::int64_t>(records.size()))
            return;
        const std::int64_t whole = seconds / kSecondsPerRecord;
        const std::int64_t rest = seconds % kSecondsPerRecord;
        const std::int64_t length = std::max(whole + 1, kIdleRecordsForExtension);
        const std::int64_t at = findIdleEnd(records, from, length);
        if (at < 0)
            return;
        // `length` > `whole`, so the removed records all lie inside the idle stretch.
        records[static_cast<std::size_t>(at)].duration -= static_cast<std::int32_t>(rest);
        records.erase(records.begin() + (at - whole), records.begin() + at);
    }

    static std::int32_t clampSeconds(std::int64_t s)
    {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(s, INT32_MIN, INT32_MAX));
    }
};

}  // namespace kiv
