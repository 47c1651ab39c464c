#include "core/parse/AxivitySampleWriter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/parse/HugePageHint.h"

namespace kiv {

namespace {
int distance(const CwaBlock::Triplet& a, const CwaBlock::Triplet& b)
{
    return std::abs(a.x - b.x) + std::abs(a.y - b.y) + std::abs(a.z - b.z);
}

CwaBlock::Triplet average(const CwaBlock::Triplet& a, const CwaBlock::Triplet& b)
{
    return {static_cast<std::uint16_t>((a.x + b.x) / 2), static_cast<std::uint16_t>((a.y + b.y) / 2),
            static_cast<std::uint16_t>((a.z + b.z) / 2)};
}
}  // namespace

void AxivitySampleWriter::reset(int stillThreshold, std::uint32_t minimumRunSamples, std::size_t expectedTriplets)
{
    output_.clear();
    reserveWithHugePages(output_, expectedTriplets * 3);
    runs_.clear();
    runSamples_ = 0;
    still_.clear();
    stillThreshold_ = stillThreshold;
    stillCount_ = 0;
    minimumRunSamples_ = minimumRunSamples;
    reference_ = {};
}

void AxivitySampleWriter::writeBlock(std::span<const Triplet> samples, int correction)
{
    const std::size_t count = samples.size();
    const std::size_t magnitude = static_cast<std::size_t>(std::abs(correction));
    const std::size_t step = count / (magnitude + 1);
    std::size_t point = step + 1;
    bool correcting = correction != 0;
    std::size_t corrected = 0;

    // Samples in a row that all go the same way, to the output or to the still period, are
    // copied there together: those from `placed` on are not yet copied, and are still ones
    // when `stillStretch` is set.
    std::size_t placed = 0;
    bool stillStretch = false;
    const auto place = [&](std::size_t end) {
        const auto stretch = samples.subspan(placed, end - placed);
        if (stillStretch)
            still_.insert(still_.end(), stretch.data(), stretch.data() + stretch.size());
        else
            writeTriplets(stretch);
        placed = end;
    };
    // What every sample reads and changes, kept in locals so that it stays in registers; the
    // members are brought up to date where the other functions need them.
    Triplet reference = reference_;
    std::uint32_t stillCount = stillCount_;
    const int threshold = stillThreshold_;
    // Still samples wait, in the stretch or in the still period.
    bool waiting = !still_.empty();
    for (std::size_t i = 0;;) {
        // The samples before the next correction point, or to the end of the block, taken a
        // run at a time: each run's test is a tight loop of its own.
        const std::size_t end = correcting ? std::min(point, count) : count;
        while (i < end) {
            // Still samples: near the reference.
            std::size_t next = i;
            while (next < end && distance(samples[next], reference) <= threshold)
                ++next;
            if (next > i) {
                if (!stillStretch) {
                    place(i);
                    stillStretch = true;
                    waiting = true;
                }
                stillCount += static_cast<std::uint32_t>(next - i);
                i = next;
                if (i == end)
                    break;
            }
            // Sample i is no still one: it ends the still period.
            if (waiting) {
                if (stillStretch) {
                    place(i);
                    stillStretch = false;
                }
                stillCount_ = stillCount;
                endStillPeriod(false);
                waiting = false;
            }
            // It and the samples after it that each move away from the one before are plain
            // samples, each the reference in turn.
            next = i + 1;
            while (next < end && distance(samples[next], samples[next - 1]) > threshold)
                ++next;
            reference = samples[next - 1];
            stillCount = 0;
            i = next;
        }
        if (i >= count)
            break;
        // A correction point; i >= 1 here, so the block has a previous sample.
        place(i);
        stillStretch = false;
        reference_ = reference;
        stillCount_ = stillCount;
        writeCorrected(samples[i], samples[i - 1], distance(samples[i], reference) <= threshold, correction < 0);
        reference = reference_;
        stillCount = stillCount_;
        waiting = !still_.empty();
        placed = ++i;
        // Integer steps can leave room for more points than the correction asks for; a step
        // of 0 corrects once.
        ++corrected;
        point += step;
        correcting = point < count && corrected < magnitude && point >= i;
    }
    place(count);
    reference_ = reference;
    stillCount_ = stillCount;
}

void AxivitySampleWriter::writeCorrected(const Triplet& sample, const Triplet& previous, bool still, bool remove)
{
    // Removing: the average takes the place of this sample and the previous one is taken
    // back. Inserting: the average goes in before this sample.
    const Triplet mid = average(sample, previous);
    if (still) {
        if (remove && still_.size() <= 1) {
            // The previous sample is the still period's first or the plain sample that it
            // repeats: this sample, close to both, is the one taken out instead.
            return;
        }
        ++stillCount_;
        if (remove)
            still_.pop_back();
        still_.push_back(mid);
        if (!remove)
            still_.push_back(sample);
        return;
    }
    endStillPeriod(remove);
    writeTriplet(mid);
    if (!remove)
        writeTriplet(sample);
    reference_ = sample;
    stillCount_ = 0;
}

void AxivitySampleWriter::endStillPeriod(bool takeBack)
{
    // The sample taken back is the still period's last, whether the period becomes runs or
    // samples; without one it is the plain sample written last.
    if (takeBack) {
        if (still_.empty())
            dropLastTriplet();
        else
            still_.pop_back();
    }
    if (stillCount_ > minimumRunSamples_)
        writeStillAsRuns();
    else
        writeStillAsSamples();
    still_.clear();
}

void AxivitySampleWriter::writeGap(std::uint32_t samples, const Triplet& last)
{
    // The still period before the gap ends with it: the gap is no part of its stillness.
    endStillPeriod(false);
    stillCount_ = 0;
    for (std::uint32_t left = samples; left > 0;) {
        const std::uint32_t stretch = std::min(left, MAX_GAP_RUN + 1);
        writeTriplet(last);
        if (stretch > 1)
            writeRun(stretch - 1);
        left -= stretch;
    }
}

void AxivitySampleWriter::finish()
{
    writeStillAsSamples();
    // Given back rather than kept: the output is moved on from here and its room adjusted.
    still_ = {};
}

std::uint64_t AxivitySampleWriter::sampleCount() const
{
    return output_.size() / 3 - runs_.size() + runSamples_;
}

void AxivitySampleWriter::writeRun(std::uint32_t count)
{
    // Runs are written in slot order: each goes in at the end.
    runs_.emplace_hint(runs_.end(), static_cast<std::uint32_t>(output_.size() / 3), count);
    runSamples_ += count;
    writeTriplet({0, 0, static_cast<std::uint16_t>(count)});
}

void AxivitySampleWriter::writeStillAsRuns()
{
    // Every stride is MAX_RUN repeats of the sample before it and one plain still sample.
    std::size_t remaining = still_.size();
    std::size_t at = 0;
    while (remaining > 0) {
        if (remaining == RUN_STRIDE) {
            writeRun(SPLIT_RUN);
            writeTriplet(still_[at + SPLIT_RUN]);
            writeRun(static_cast<std::uint32_t>(RUN_STRIDE - SPLIT_RUN - 1));
            return;
        }
        if (remaining <= MAX_RUN) {
            writeRun(static_cast<std::uint32_t>(remaining));
            return;
        }
        writeRun(MAX_RUN);
        writeTriplet(still_[at + MAX_RUN]);
        at += RUN_STRIDE;
        remaining -= RUN_STRIDE;
    }
}

void AxivitySampleWriter::writeStillAsSamples()
{
    writeTriplets(still_);
}

void AxivitySampleWriter::writeTriplets(std::span<const Triplet> triplets)
{
    static_assert(sizeof(Triplet) == 3 * sizeof(std::uint16_t), "a triplet is its three codes, nothing between");
    if (triplets.empty())
        return;
    const std::size_t at = output_.size();
    output_.resize(at + 3 * triplets.size());
    std::memcpy(output_.data() + at, triplets.data(), triplets.size() * sizeof(Triplet));
}

void AxivitySampleWriter::dropLastTriplet()
{
    if (output_.size() < 3)
        return;
    const auto last = static_cast<std::uint32_t>(output_.size() / 3 - 1);
    if (runs_.count(last))
        return;
    output_.resize(output_.size() - 3);
}

}  // namespace kiv
