/*
 * Stores accelerometer samples as runs and builds a shorter, merged form of them for analysis.
 * Appends write six-value records to rawRecords and keep totalSamples in step, because the sample
 * count is read from it and not recounted. computeStatistics then classifies the records and fills
 * reducedSamples and reducedRuns, one run per triplet, along with the reference sample that sets
 * the orientation. Appending leaves that reduced form as it was, so computeStatistics has to run
 * after the last append. In both forms a run counts the repetitions after the first sample: a run
 * of 4 means five samples.
 */
#include "core/parse/DataChunks/AccelChunk_Compressed.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace kiv {

namespace {

void pushRecord(std::vector<std::uint16_t>& records, const AccelSample& s, std::uint32_t run)
{
    // The cast keeps only 16 bits, so callers pass a run of at most kMaxRecordRun. They also
    // update totalSamples themselves.
    records.insert(records.end(), {s[0], s[1], s[2], 0, 0, static_cast<std::uint16_t>(run)});
}

bool withinTolerance(const AccelSample& a, const AccelSample& b, std::uint32_t tolerance)
{
    // Each axis is judged on its own and the limit is inclusive: at tolerance 1, 100 matches 101
    // but not 102.
    for (int axis = 0; axis < 3; ++axis)
        if (static_cast<std::uint32_t>(std::abs(int{a[axis]} - int{b[axis]})) > tolerance)
            return false;
    return true;
}

// Keeps the part of consecutive records (each run + 1 samples from offset 0) that lies in
// [from, to]; `add` receives each kept record with its shortened run.
template <typename RunOf, typename Add>
void trimRecords(std::size_t count, RunOf runOf, std::uint64_t from, std::uint64_t to, Add add)
{
    std::uint64_t begin = 0;
    // With runs 4 and 2 and the range 3 to 5, the records cover offsets 0 to 4 and 5 to 7. The
    // first is kept for 3 to 4 with run 1, the second for 5 alone with run 0.
    for (std::size_t i = 0; i < count && begin <= to; ++i) {
        const std::uint64_t end = begin + runOf(i);
        if (end >= from)
            add(i, static_cast<std::uint32_t>(std::min(end, to) - std::max(begin, from)));
        begin = end + 1;
    }
}

}  // namespace

void AccelChunk_Compressed::clear()
{
    AccelChunk::clear();
    reducedSamples.clear();
    reducedRuns.clear();
    histogram.clear();
    totalSamples = 0;
}

void AccelChunk_Compressed::appendRun(const AccelSample& sample, std::uint32_t samples)
{
    if (samples == 0)
        return;
    // One record holds at most 65,536 samples. For 70,000, the first record gets run 65,535 and
    // addToLastRun, finding no room in it, calls back here with 4,464, which become a record of
    // run 4,463. Each call here stores at least one sample, so the recursion ends.
    const std::uint32_t first = std::min(samples, kMaxRecordRun + 1);
    pushRecord(rawRecords, sample, first - 1);
    totalSamples += first;
    if (samples > first)
        addToLastRun(samples - first);
}

void AccelChunk_Compressed::addToLastRun(std::uint32_t repetitions)
{
    if (rawRecords.empty() || repetitions == 0)
        return;
    // Copied out before appendRun grows rawRecords, which may move its storage; `run` must not be
    // used after that call either.
    const AccelSample sample = recordSample(recordCount() - 1);
    std::uint16_t& run = rawRecords.back();
    const std::uint32_t room = kMaxRecordRun - run;
    const std::uint32_t added = std::min(repetitions, room);
    run = static_cast<std::uint16_t>(run + added);
    totalSamples += added;
    appendRun(sample, repetitions - added);
}

void AccelChunk_Compressed::addToFirstRun(std::uint32_t repetitions)
{
    if (rawRecords.empty() || repetitions == 0)
        return;
    const AccelSample sample = recordSample(0);
    std::uint16_t& run = rawRecords[kRunIndex];
    const std::uint32_t added = std::min(repetitions, kMaxRecordRun - run);
    run = static_cast<std::uint16_t>(run + added);
    totalSamples += added;
    std::uint32_t remaining = repetitions - added;
    // What the first record cannot hold goes into new records placed before it. With a run of
    // 65,530 and 10 repetitions, 5 fill the record and the other 5 become a front record of run 4.
    // startSample stays unchanged.
    std::vector<std::uint16_t> front;
    while (remaining > 0) {
        const std::uint32_t samples = std::min(remaining, kMaxRecordRun + 1);
        pushRecord(front, sample, samples - 1);
        totalSamples += samples;
        remaining -= samples;
    }
    rawRecords.insert(rawRecords.begin(), front.begin(), front.end());
}

void AccelChunk_Compressed::appendValues(const std::vector<std::uint16_t>& values, std::size_t first, std::size_t last)
{
    if (first > last || last >= values.size())
        return;
    // The length of the range decides its meaning: six values are a whole record, three a run
    // marker, and other lengths are ignored.
    if (last - first == kRecordValues - 1) {
        AccelChunk::appendValues(values, first, last);
        totalSamples += values[last] + 1u;
    } else if (last - first == 2) {
        // A run marker that continues the run of the last record.
        addToLastRun(values[last]);
    }
}

void AccelChunk_Compressed::appendRecords(const std::vector<std::uint16_t>& records)
{
    // An incomplete record at the end is dropped: of 14 values, 12 are appended.
    const std::size_t whole = records.size() - records.size() % kRecordValues;
    rawRecords.insert(rawRecords.end(), records.begin(), records.begin() + static_cast<std::ptrdiff_t>(whole));
    for (std::size_t i = kRunIndex; i < whole; i += kRecordValues)
        totalSamples += records[i] + 1u;
}

void AccelChunk_Compressed::appendVector(const std::vector<std::uint16_t>& values)
{
    if (values.empty())
        return;
    // The length is tested first, so a non-empty input is known to hold the six values the other
    // tests read. Nothing has been appended when this throws.
    if (values.size() % kRecordValues != 0 || values[3] != 0 || values[4] != 0 || values[kRunIndex] == 0)
        throw InvalidCompressedData();
    appendRecords(values);
}

std::uint64_t AccelChunk_Compressed::rawSampleTotal() const
{
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < recordCount(); ++i)
        total += recordRun(i) + 1u;
    return total;
}

void AccelChunk_Compressed::copyRange(const AccelChunk& source, std::uint32_t firstSample, std::uint32_t lastSample)
{
    const auto* src = dynamic_cast<const AccelChunk_Compressed*>(&source);
    if (src == nullptr || src->totalSamples == 0 || firstSample < src->startSample || lastSample < firstSample ||
        lastSample > src->lastSample())
        throw InvalidChunkCopy();
    // Everything but the records is taken over field by field, so that a short selection out
    // of a long chunk copies only the records it keeps. The histogram and the compression type
    // stay the copy's own.
    std::vector<std::uint32_t> ownEnds = std::move(sectorEnds);
    std::vector<std::uint32_t> ownIndices = std::move(sectorIndices);
    // The base assignment would replace the copy's sector lists with the source's, hence setting
    // them aside before it and restoring them after.
    AccelChunk::operator=(*src);
    sectorEnds = std::move(ownEnds);
    sectorIndices = std::move(ownIndices);
    referenceSample = src->referenceSample;
    tolerance = src->tolerance;
    joinCompPrev = src->joinCompPrev;
    joinCompNext = src->joinCompNext;
    varyingFraction = src->varyingFraction;

    // Both the raw and the reduced records are cut to the range, so that every reader of
    // the copy, the range extraction included, sees exactly the selected samples.
    const std::uint64_t from = firstSample - src->startSample;
    const std::uint64_t to = lastSample - src->startSample;
    rawRecords.clear();
    trimRecords(
        src->recordCount(), [&](std::size_t i) { return src->recordRun(i); }, from, to,
        [&](std::size_t i, std::uint32_t run) { pushRecord(rawRecords, src->recordSample(i), run); });
    reducedSamples.clear();
    reducedRuns.clear();
    trimRecords(
        src->reducedRuns.size(), [&](std::size_t i) { return src->reducedRuns[i]; }, from, to,
        [&](std::size_t i, std::uint32_t run) {
            reducedSamples.insert(reducedSamples.end(), src->reducedSamples.begin() + static_cast<std::ptrdiff_t>(3 * i),
                                  src->reducedSamples.begin() + static_cast<std::ptrdiff_t>(3 * i + 3));
            reducedRuns.push_back(run);
        });
    // Set last, since the base assignment brought in the source's start. Samples 100 to 149, both
    // included, give a total of 50.
    startSample = firstSample;
    totalSamples = lastSample - firstSample + 1;
}

void AccelChunk_Compressed::classifyRecords()
{
    // Needs at least one record, which computeStatistics checks before calling.
    AccelSample low = recordSample(0);
    AccelSample high = low;
    bool identical = true;
    for (std::size_t i = 1; i < recordCount(); ++i) {
        const AccelSample s = recordSample(i);
        identical = identical && s == low;
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], s[axis]);
            high[axis] = std::max(high[axis], s[axis]);
        }
    }
    compressionType = kNearlyIdentical;
    if (identical)
        compressionType = kIdentical;
    // Two codes that each lie within `tolerance` of a middle value differ by at most twice that.
    // At tolerance 1, codes 100 to 102 on an axis are nearly identical, while 100 to 103 make the
    // chunk varying.
    for (int axis = 0; axis < 3; ++axis)
        if (!identical && static_cast<std::uint32_t>(high[axis] - low[axis]) > 2 * tolerance)
            compressionType = kVarying;
}

void AccelChunk_Compressed::reduceAroundMode()
{
    for (std::size_t i = 0; i < recordCount(); ++i)
        histogram.add(recordSample(i), recordRun(i));
    if (histogram.empty())
        throw SampleHistogram::NoSamples();
    referenceSample = histogram.modeSample;
    std::uint64_t closeSamples = 0;
    bool previousClose = false;
    for (std::size_t i = 0; i < recordCount(); ++i) {
        const AccelSample s = recordSample(i);
        const std::uint32_t run = recordRun(i);
        const bool close = withinTolerance(s, referenceSample, tolerance);
        if (close)
            closeSamples += run + 1u;
        // Neighbouring close records merge into one entry that keeps the first one's sample. Runs
        // 4 and 2 become 4 + 2 + 1 = 7, as the second record's own sample now counts as a
        // repetition too. A record outside the tolerance gets its own entry and ends the merge.
        if (close && previousClose) {
            reducedRuns.back() += run + 1;
        } else {
            reducedSamples.insert(reducedSamples.end(), s.begin(), s.end());
            reducedRuns.push_back(run);
        }
        previousClose = close;
    }
    // The share of samples outside the tolerance: 150 close ones out of 200 give 0.25.
    if (totalSamples != 0)
        varyingFraction = 1.0f - static_cast<float>(closeSamples) / static_cast<float>(totalSamples);
}

void AccelChunk_Compressed::computeStatistics(const AccelSectionSettings& settings)
{
    // Without records the earlier results stay, and the orientation is set from the reference
    // sample already held.
    if (recordCount() > 0) {
        reducedSamples.clear();
        reducedRuns.clear();
        histogram.clear();
        varyingFraction = 0.0f;
        classifyRecords();
        if (compressionType == kVarying) {
            reduceAroundMode();
        } else {
            referenceSample = recordSample(0);
            reducedSamples.assign(referenceSample.begin(), referenceSample.end());
            // The whole chunk becomes one entry. Its run is summed in 64 bits and capped, so that
            // it cannot wrap in the 32-bit field.
            const std::uint64_t runs = rawSampleTotal() - 1;
            reducedRuns.assign(1, static_cast<std::uint32_t>(std::min<std::uint64_t>(runs, std::numeric_limits<std::uint32_t>::max())));
        }
    }
    setOrientationFrom(referenceSample, settings);
}

void AccelChunk_Compressed::calibrate(const ChunkCalibration& calibration, const AccelSectionSettings& settings)
{
    // Only the sample half of each record: the (0, 0, run) half is a count, not a code.
    for (std::size_t i = 0; i + 2 < rawRecords.size(); i += 3) {
        if (rawRecords[i] == 0 || rawRecords[i + 1] == 0)
            continue;
        for (int axis = 0; axis < 3; ++axis)
            rawRecords[i + axis] = calibration.apply(rawRecords[i + axis], axis);
    }
    // The reduced form and the reference sample come from the raw codes, so they are rebuilt once
    // those have changed.
    computeStatistics(settings);
}

void AccelChunk_Compressed::flipAxes(int a, int b, const AccelSectionSettings& settings)
{
    const std::uint16_t m = settings.maxCode();
    for (std::size_t i = 0; i + 2 < reducedSamples.size(); i += 3) {
        // Replacing c by m - c keeps the distance between two codes, so the merged entries and
        // their runs still hold.
        reducedSamples[i + a] = static_cast<std::uint16_t>(m - reducedSamples[i + a]);
        reducedSamples[i + b] = static_cast<std::uint16_t>(m - reducedSamples[i + b]);
    }
    referenceSample[a] = static_cast<std::uint16_t>(m - referenceSample[a]);
    referenceSample[b] = static_cast<std::uint16_t>(m - referenceSample[b]);
    setOrientationFrom(referenceSample, settings);
}

void AccelChunk_Compressed::flipXY(const AccelSectionSettings& settings) { flipAxes(0, 1, settings); }
void AccelChunk_Compressed::flipYZ(const AccelSectionSettings& settings) { flipAxes(1, 2, settings); }

std::vector<std::uint16_t> AccelChunk_Compressed::getUncompressedSamples() const
{
    std::vector<std::uint16_t> out;
    out.reserve(3 * static_cast<std::size_t>(rawSampleTotal()));
    for (std::size_t i = 0; i < recordCount(); ++i) {
        const AccelSample s = recordSample(i);
        // The bound is inclusive because a record stands for run + 1 samples.
        for (std::uint32_t k = 0; k <= recordRun(i); ++k)
            out.insert(out.end(), s.begin(), s.end());
    }
    return out;
}

std::vector<std::uint32_t> AccelChunk_Compressed::getRecords() const
{
    std::vector<std::uint32_t> out;
    out.reserve(reducedRuns.size() * kRecordValues);
    // Reads the merged form, not rawRecords. The output is 32 bits wide because a merged run can
    // exceed the 16 bits of a stored one.
    for (std::size_t i = 0; i < reducedRuns.size() && 3 * i + 2 < reducedSamples.size(); ++i)
        out.insert(out.end(), {reducedSamples[3 * i], reducedSamples[3 * i + 1], reducedSamples[3 * i + 2], 0u, 0u,
                               reducedRuns[i]});
    return out;
}

}  // namespace kiv
