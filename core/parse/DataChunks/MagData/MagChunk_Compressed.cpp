/*
 * Keeps a running sample total beside the six-value records, because the number of stored values
 * does not tell how many samples they stand for; whatever adds a record or lengthens a run has to
 * raise it too.
 */
#include "core/parse/DataChunks/MagData/MagChunk_Compressed.h"

#include <algorithm>

namespace kiv {

void MagChunk_Compressed::appendValues(const std::vector<std::uint16_t>& values, std::size_t first, std::size_t last)
{
    if (first > last || last >= values.size())
        return;
    MagChunk::appendValues(values, first, last);
    // Only the final value is read as a run, so the range has to be exactly one record.
    totalSamples += values[last] + 1u;
}

void MagChunk_Compressed::appendVector(const std::vector<std::uint16_t>& values)
{
    // An incomplete record at the end is dropped, which keeps the run as the last value stored.
    const std::size_t whole = values.size() - values.size() % kRecordValues;
    MagChunk::appendVector(std::vector<std::uint16_t>(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(whole)));
    for (std::size_t i = kRecordValues - 1; i < whole; i += kRecordValues)
        totalSamples += values[i] + 1u;
}

void MagChunk_Compressed::appendRun(const AccelSample& sample, std::uint32_t count)
{
    while (count > 0) {
        // A record covers at most 65536 samples: a count of 70000 gives runs of 65535 and 4463.
        // appendVector adds them to totalSamples.
        const std::uint32_t part = std::min(count, kMaxRecordRun + 1);
        appendVector({sample[0], sample[1], sample[2], 0, 0, static_cast<std::uint16_t>(part - 1)});
        count -= part;
    }
}

void MagChunk_Compressed::addToLastRun(std::uint32_t repetitions)
{
    if (!hasRecords() || repetitions == 0)
        return;
    const std::size_t base = samples.size() - kRecordValues;
    const AccelSample sample{samples[base], samples[base + 1], samples[base + 2]};
    std::uint16_t& run = samples.back();
    // With a run of 65530 and 10 repetitions, 5 fill this record and appendRun puts the other 5
    // into a new one with run 4.
    const std::uint32_t added = std::min<std::uint32_t>(repetitions, kMaxRecordRun - run);
    run = static_cast<std::uint16_t>(run + added);
    totalSamples += added;
    appendRun(sample, repetitions - added);
}

}  // namespace kiv
