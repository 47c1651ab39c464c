#include "core/parse/CwaTimeline.h"

#include <algorithm>
#include <limits>

#include "base/Log.h"
#include "core/parse/CwaBlockReader.h"
#include "core/parse/CwaDriftTracker.h"

namespace kiv {

namespace {
constexpr const char* kFaultTexts[] = {
    "without the \"AX\" tag",
    "with a bad checksum",
    "with samples in a format other than packed words",
    "with a sample count the block cannot hold",
    "with an invalid time",
    "stamped before the block before them",
    "stamped further on than the file could cover",
};
static_assert(std::size(kFaultTexts) == static_cast<std::size_t>(CwaTimeline::Fault::Count));
constexpr std::int64_t kMillisecondsPerSecond = 1000;
}  // namespace

std::optional<CwaTimeline::Fault> CwaTimeline::structuralFault(const CwaBlock& block)
{
    if (!block.hasTag())
        return Fault::NoTag;
    if (!block.checksumOk())
        return Fault::BadChecksum;
    // Only packed samples are decoded; read as packed, any other format gives wrong values.
    if (block.bytesPerSample() != 0)
        return Fault::NotPacked;
    if (block.sampleCount() == 0 || block.sampleCount() > CwaBlock::MAX_PACKED_SAMPLES)
        return Fault::BadSampleCount;
    return std::nullopt;
}

void CwaTimeline::reset()
{
    entries_.clear();
    faults_ = {};
}

void CwaTimeline::reject(std::size_t block, Fault fault)
{
    Tally& t = faults_[static_cast<std::size_t>(fault)];
    if (t.count++ == 0)
        t.first = block;
}

void CwaTimeline::start(std::size_t block, std::int64_t epochMilliseconds)
{
    entries_.clear();
    entries_.push_back({block, epochMilliseconds});
}

void CwaTimeline::follow(CwaBlockReader& blocks, unsigned sampleRate, std::uint32_t samplesPerBlock)
{
    if (entries_.empty())
        return;
    // A pause is taken at its word up to the time all of the file's blocks together could
    // record; a stamp further on than that is damage, not a pause, and must not be filled.
    // The whole recording must also stay within what a 32-bit sample count can number.
    const double cover = static_cast<double>(blocks.blockCount()) * samplesPerBlock * kMillisecondsPerSecond /
                         std::max(sampleRate, 1u);
    const std::int64_t countable =
        (static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max()) - samplesPerBlock) /
        std::max<std::int64_t>(sampleRate, 1) * kMillisecondsPerSecond;
    const std::int64_t origin = entries_.front().epochMilliseconds;
    for (std::size_t b = entries_.front().block + 1; b < blocks.blockCount(); ++b) {
        const CwaBlock block = blocks.block(b);
        if (const auto fault = structuralFault(block)) {
            reject(b, *fault);
            continue;
        }
        const auto t = block.time(sampleRate);
        if (!t) {
            reject(b, Fault::InvalidTime);
            continue;
        }
        const std::int64_t elapsed = t->epochMilliseconds - entries_.back().epochMilliseconds;
        if (elapsed < 0) {
            reject(b, Fault::TimeBackwards);
            continue;
        }
        // Without a rate nothing is placed by time, so nothing needs bounding.
        if (sampleRate > 0 && (static_cast<double>(elapsed) > cover || t->epochMilliseconds - origin > countable)) {
            reject(b, Fault::TimeJump);
            continue;
        }
        entries_.push_back({b, t->epochMilliseconds});
    }
}

void CwaTimeline::plan(unsigned sampleRate, int nominalBlockMilliseconds, std::uint32_t samplesPerBlock)
{
    if (sampleRate == 0)
        return;
    CwaDriftTracker drift(nominalBlockMilliseconds, sampleRate);
    const auto perBlock = static_cast<std::int64_t>(samplesPerBlock);
    for (std::size_t i = 0; i + 1 < entries_.size(); ++i) {
        const std::int64_t whole = drift.next(entries_[i + 1].epochMilliseconds - entries_[i].epochMilliseconds);
        // A clock drifts by a sample or two a block. Half a block or more missing means the
        // logger recorded nothing for a while (or blocks were skipped): that time is filled
        // after the block instead of stretching the block's own samples over it.
        if (whole >= perBlock / 2 && whole > 0)
            entries_[i].gap = static_cast<std::uint32_t>(whole);
        else
            entries_[i].correction = static_cast<int>(std::max(whole, -perBlock));
    }
}

void CwaTimeline::logFaults() const
{
    for (std::size_t f = 0; f < faults_.size(); ++f) {
        if (faults_[f].count == 0)
            continue;
        KIVLOG(WARNING) << "Skipped " << faults_[f].count << " AX3 data block" << (faults_[f].count == 1 ? " " : "s ")
                        << kFaultTexts[f] << ", the first at block " << faults_[f].first;
    }
}

}  // namespace kiv
