#pragma once
// Which data blocks of a ".cwa" file take part in the recording, and where each lies in
// time. A block is used only when it is whole (its "AX" tag and checksum), holds packed
// samples in a count that fits it, carries the rate and range that the file's other blocks
// carry (unless the stamps of all of them bear out the header's instead) and a valid time,
// and that time agrees with the blocks around it; every other block is skipped and counted
// by why. For the blocks kept, the timeline places each at the sample its stamp names and
// plans the samples to insert or remove against the clock drift and the gaps to fill where
// the logger recorded nothing.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/parse/CwaBlock.h"

namespace kiv {

class CwaBlockReader;

class CwaTimeline {
public:
    enum class Fault {
        NoTag,
        BadChecksum,
        NotPacked,
        BadSampleCount,
        NoRate,
        OtherRate,
        InvalidTime,
        TimeBackwards,
        TimeAhead,
        TimeApart,
        Uncountable,
        Count
    };

    struct Entry {
        std::size_t block = 0;
        std::int64_t epochMilliseconds = 0;
        // The sample at which the block begins at the recording's rate: counted from 1970 until
        // the blocks are planned, from the first block's after.
        std::int64_t startSample = 0;
        // Samples to insert (> 0) or remove (< 0) within the block, and samples the logger did
        // not record between this block and the next, when every block before it was written
        // as planned: the most either can be.
        int correction = 0;
        std::uint32_t gap = 0;
    };

    // The fault that keeps a block out whatever its time and rate, if any.
    static std::optional<Fault> structuralFault(const CwaBlock& block);

    void reset();
    void reject(std::size_t block, Fault fault);
    // Reads every block once and keeps those that are whole and carry a valid date.
    void gather(CwaBlockReader& blocks);
    // The rate code (rate and range) of the recording: the one most of the gathered blocks
    // carry, blocks with another skipped, unless their stamps bear out the header's rate
    // (`headerCode`) and not theirs: then the header's, and every block is read at it. Gives
    // the first block left, nothing when none is.
    std::optional<std::size_t> settleRateCode(std::uint8_t headerCode);
    // Places the blocks at the recording's rate and keeps those whose times agree with their
    // neighbours (see the source for how).
    void settle(unsigned sampleRate, std::uint32_t samplesPerBlock);
    // Fills in each kept block's first sample, its drift correction and the gap after it.
    void plan(unsigned sampleRate, std::uint32_t samplesPerBlock);
    // One WARNING for each kind of fault that occurred, with its count and first block.
    void logFaults() const;

    const std::vector<Entry>& entries() const { return entries_; }
    std::uint8_t rateCode() const { return rateCode_; }
    std::size_t rejected(Fault fault) const { return faults_[static_cast<std::size_t>(fault)].count; }

private:
    struct Tally {
        std::size_t count = 0;
        std::size_t first = 0;
    };
    // A block gathered but not yet placed in time.
    struct Gathered {
        std::uint32_t stamp = 0;
        std::int16_t offset = 0;
        std::uint8_t rateCode = 0;
        std::uint16_t samples = 0;
    };

    enum class Verdict : std::uint8_t { Kept, OutOfOrder, Apart, Uncountable };

    // Whether the gathered blocks' stamps follow one another by about a block's samples at
    // `sampleRate`.
    bool stampsBearOut(unsigned sampleRate) const;
    void keepConsistentRuns(std::int64_t nominal, unsigned sampleRate);
    void keepCountable(unsigned sampleRate, std::uint32_t samplesPerBlock);
    // Keeps the blocks of `all` judged Kept, in order, and counts the others by their verdict.
    void keepOnly(const std::vector<Entry>& all, const std::vector<Verdict>& verdicts);

    // Before `settle`: the gathered blocks in file order (their times unset), with their
    // fields in `gathered_`. After it: the blocks of the recording.
    std::vector<Entry> entries_;
    std::vector<Gathered> gathered_;
    std::uint8_t rateCode_ = 0;
    std::array<Tally, static_cast<std::size_t>(Fault::Count)> faults_{};
};

}  // namespace kiv
