#pragma once
// Which data blocks of a ".cwa" file take part in the recording, and where each lies in
// time. A block is used only when it is whole (its "AX" tag and checksum), holds packed
// samples in a count that fits it, carries a valid time and that time follows the blocks before it by
// no more than the file could cover; every other block is skipped and counted by why. For
// the blocks kept, the timeline plans the samples to insert or remove against the clock
// drift and the gaps to fill where the logger recorded nothing.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/parse/CwaBlock.h"

namespace kiv {

class CwaBlockReader;

class CwaTimeline {
public:
    enum class Fault { NoTag, BadChecksum, NotPacked, BadSampleCount, InvalidTime, TimeBackwards, TimeJump, Count };

    struct Entry {
        std::size_t block = 0;
        std::int64_t epochMilliseconds = 0;
        // Samples to insert (> 0) or remove (< 0) within the block.
        int correction = 0;
        // Samples the logger did not record between this block and the next.
        std::uint32_t gap = 0;
    };

    // The fault that keeps a block out whatever its time, if any.
    static std::optional<Fault> structuralFault(const CwaBlock& block);

    void reset();
    void reject(std::size_t block, Fault fault);
    // Starts the timeline at its first valid block.
    void start(std::size_t block, std::int64_t epochMilliseconds);
    // Checks the blocks after the first one at the recording's rate and keeps those that
    // fit the timeline.
    void follow(CwaBlockReader& blocks, unsigned sampleRate, std::uint32_t samplesPerBlock);
    // Fills in each kept block's drift correction and the gap after it.
    void plan(unsigned sampleRate, int nominalBlockMilliseconds, std::uint32_t samplesPerBlock);
    // One WARNING for each kind of fault that occurred, with its count and first block.
    void logFaults() const;

    const std::vector<Entry>& entries() const { return entries_; }
    std::size_t rejected(Fault fault) const { return faults_[static_cast<std::size_t>(fault)].count; }

private:
    struct Tally {
        std::size_t count = 0;
        std::size_t first = 0;
    };

    std::vector<Entry> entries_;
    std::array<Tally, static_cast<std::size_t>(Fault::Count)> faults_{};
};

}  // namespace kiv
