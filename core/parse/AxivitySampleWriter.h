#pragma once
// Turns the unpacked samples of ".cwa" blocks into the triplets of one accelerometer
// sector: drift corrections insert or remove averaged samples, and still periods longer
// than the minimum become run markers (0, 0, n) that repeat the sample before them.

#include <cstdint>
#include <span>
#include <vector>

#include "core/parse/AccelSector.h"
#include "core/parse/CwaBlock.h"

namespace kiv {

class AxivitySampleWriter {
public:
    using Triplet = CwaBlock::Triplet;
    // Slot index to run length, as the accelerometer sector keeps them.
    using RunMap = decltype(AccelSector::runs);
    static constexpr std::uint32_t MAX_RUN = 253;
    static constexpr std::size_t RUN_STRIDE = MAX_RUN + 1;
    // A still period that would end in a stride of exactly 254 samples is split as
    // 200 repeats, one plain sample and the repeats that remain.
    static constexpr std::uint32_t SPLIT_RUN = 200;
    // A gap is written as stretches of one plain sample and a run marker repeating it up
    // to this often; the marker's count is a 16-bit value.
    static constexpr std::uint32_t MAX_GAP_RUN = 0xFFFF;

    // Triplets a gap of `samples` is written as.
    static std::size_t gapTriplets(std::uint32_t samples)
    {
        return 2 * ((std::size_t{samples} + MAX_GAP_RUN) / (std::size_t{MAX_GAP_RUN} + 1));
    }

    void reset(int stillThreshold, std::uint32_t minimumRunSamples, std::size_t expectedTriplets);

    // Writes one block's samples; `correction` > 0 inserts that many averaged samples,
    // < 0 removes that many, spread evenly over the block.
    void writeBlock(std::span<const Triplet> samples, int correction);
    // Fills `samples` samples the logger did not record with `last`, the sample before them.
    void writeGap(std::uint32_t samples, const Triplet& last);
    // Writes what is left of the current still period as plain samples.
    void finish();

    std::vector<std::uint16_t>& outputValues() { return output_; }
    RunMap& runs() { return runs_; }
    // Samples the output stands for: plain triplets plus the repeats of every run marker.
    std::uint64_t sampleCount() const;
    // Samples written so far, those of the still period not yet written out included: where
    // the next block begins.
    std::uint64_t position() const { return sampleCount() + still_.size(); }

private:
    [[gnu::always_inline]] void writeTriplet(const Triplet& t)
    {
        output_.push_back(t.x);
        output_.push_back(t.y);
        output_.push_back(t.z);
    }
    // Triplets in order, copied as they are.
    void writeTriplets(std::span<const Triplet> triplets);
    void writeCorrected(const Triplet& sample, const Triplet& previous, bool still, bool remove);
    // Writes the current still period out (as runs when it lasted long enough) and clears it;
    // `takeBack` drops the last triplet written when no runs were written.
    void endStillPeriod(bool takeBack);
    void writeRun(std::uint32_t count);
    void writeStillAsRuns();
    void writeStillAsSamples();
    void dropLastTriplet();

    std::vector<std::uint16_t> output_;
    RunMap runs_;
    // The repeats of every run marker in `runs_`.
    std::uint64_t runSamples_ = 0;
    std::vector<Triplet> still_;
    int stillThreshold_ = 0;
    std::uint32_t stillCount_ = 0;
    std::uint32_t minimumRunSamples_ = 0;
    Triplet reference_{};
};

}  // namespace kiv
