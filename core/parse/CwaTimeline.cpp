#include "core/parse/CwaTimeline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <span>

#include "base/Log.h"
#include "core/parse/CwaBlockReader.h"

namespace kiv {

namespace {
constexpr const char* kFaultTexts[] = {
    "without the \"AX\" tag",
    "with a bad checksum",
    "with samples in a format other than packed words",
    "with a sample count the block cannot hold",
    "without a sample rate",
    "with a rate or range other than the other blocks'",
    "with an invalid time",
    "stamped before the block before them",
    "stamped after the block after them",
    "stamped apart from the blocks beside them",
    "stamped further off than one recording can count",
};
static_assert(std::size(kFaultTexts) == static_cast<std::size_t>(CwaTimeline::Fault::Count));
constexpr std::int64_t kMillisecondsPerSecond = 1000;
// A logger's clock runs within a few percent of its stamps; more than this share of the
// stamped time is not drift.
constexpr double kDriftShare = 1.0 / 16;
// The chains ending within a run that are tried as the run's predecessor, the run then
// losing its blocks stamped before such a chain's end.
constexpr std::size_t kOverlapsTried = 64;
// Neighbouring blocks whose stamps are compared to tell the rate they bear out.
constexpr std::size_t kPairsCompared = 512;
// The least share of a block's nominal time by which its stamp follows the one before, and
// the inverse the most, at the rate the stamps bear out.
constexpr double kBorneOutShare = 0.75;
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
    gathered_.clear();
    rateCode_ = 0;
    faults_ = {};
}

void CwaTimeline::reject(std::size_t block, Fault fault)
{
    Tally& t = faults_[static_cast<std::size_t>(fault)];
    if (t.count++ == 0)
        t.first = block;
}

void CwaTimeline::gather(CwaBlockReader& blocks)
{
    entries_.clear();
    gathered_.clear();
    for (std::size_t b = 0; b < blocks.blockCount(); ++b) {
        const CwaBlock block = blocks.block(b);
        if (const auto fault = structuralFault(block)) {
            reject(b, *fault);
            continue;
        }
        // The date alone: whether the offset keeps it valid depends on the rate, known later.
        if (!CwaBlock::timeOf(block.packedTimestamp(), 0, 0)) {
            reject(b, Fault::InvalidTime);
            continue;
        }
        entries_.push_back({b, 0});
        gathered_.push_back({block.packedTimestamp(), block.timestampOffset(), block.rateCode(), block.sampleCount()});
    }
}

std::optional<std::size_t> CwaTimeline::settleRateCode(std::uint8_t headerCode)
{
    if (entries_.empty())
        return std::nullopt;
    // A logger records a session at one rate and range: a block that says otherwise is
    // damaged, even the first. Ties go to the code met first. A code below 1 Hz names no rate
    // at which the samples could be placed.
    std::array<std::size_t, 256> counts{};
    for (const Gathered& g : gathered_)
        ++counts[CwaBlock::rateAndRangeOfCode(g.rateCode)];
    std::optional<std::uint8_t> best;
    for (const Gathered& g : gathered_) {
        const std::uint8_t code = CwaBlock::rateAndRangeOfCode(g.rateCode);
        if (CwaBlock::rateFromCode(code) > 0 && (!best || counts[code] > counts[*best]))
            best = code;
    }
    // But the code a logger writes into every block can be wrong as a whole: where the stamps
    // bear out the header's rate and not the blocks', they decide.
    const std::uint8_t header = CwaBlock::rateAndRangeOfCode(headerCode);
    const unsigned headerRate = CwaBlock::rateFromCode(header);
    const unsigned blocksRate = best ? CwaBlock::rateFromCode(*best) : 0;
    if (blocksRate != headerRate && !stampsBearOut(blocksRate) && stampsBearOut(headerRate)) {
        rateCode_ = header;
        std::size_t otherwise = 0, first = 0;
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (CwaBlock::rateAndRangeOfCode(gathered_[i].rateCode) != header && otherwise++ == 0)
                first = entries_[i].block;
        KIVLOG(WARNING) << "Read " << otherwise << " AX3 data block" << (otherwise == 1 ? "" : "s") << " at " << headerRate
                        << " Hz, the rate of the header and of their time stamps, though their rate code says otherwise"
                        << ", the first at block " << first;
        return entries_.front().block;
    }
    std::size_t n = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const std::uint8_t code = CwaBlock::rateAndRangeOfCode(gathered_[i].rateCode);
        if (code != best) {
            reject(entries_[i].block, CwaBlock::rateFromCode(code) == 0 ? Fault::NoRate : Fault::OtherRate);
            continue;
        }
        entries_[n] = entries_[i];
        gathered_[n++] = gathered_[i];
    }
    entries_.resize(n);
    gathered_.resize(n);
    if (!best)
        return std::nullopt;
    rateCode_ = *best;
    return entries_.front().block;
}

bool CwaTimeline::stampsBearOut(unsigned sampleRate) const
{
    if (sampleRate == 0)
        return false;
    // Of neighbouring blocks, each block's time to the next against its samples' time at the
    // rate; a few hundred pairs spread over the file tell as well as all of them, and the
    // median is not swayed by pauses and stamps gone wrong.
    const std::size_t stride = std::max<std::size_t>(1, entries_.size() / kPairsCompared);
    std::vector<double> shares;
    for (std::size_t i = 0; i + 1 < entries_.size(); i += stride) {
        if (entries_[i + 1].block != entries_[i].block + 1)
            continue;
        const auto a = CwaBlock::timeOf(gathered_[i].stamp, gathered_[i].offset, sampleRate);
        const auto b = CwaBlock::timeOf(gathered_[i + 1].stamp, gathered_[i + 1].offset, sampleRate);
        if (!a || !b)
            continue;
        const double blockMilliseconds =
            static_cast<double>(gathered_[i].samples) * kMillisecondsPerSecond / sampleRate;
        shares.push_back(static_cast<double>(b->epochMilliseconds - a->epochMilliseconds) / blockMilliseconds);
    }
    if (shares.empty())
        return false;
    const auto middle = shares.begin() + static_cast<std::ptrdiff_t>(shares.size() / 2);
    std::nth_element(shares.begin(), middle, shares.end());
    // The rates a code gives lie a factor of two apart; a clock runs within a few percent.
    return *middle >= kBorneOutShare && *middle <= 1 / kBorneOutShare;
}

void CwaTimeline::settle(unsigned sampleRate, std::uint32_t samplesPerBlock)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const auto t = CwaBlock::timeOf(gathered_[i].stamp, gathered_[i].offset, sampleRate);
        if (!t) {
            reject(entries_[i].block, Fault::InvalidTime);
            continue;
        }
        // The time in samples as well, exact where the milliseconds are cut: at the highest
        // rates a millisecond is several samples.
        const std::int64_t stampSeconds =
            CwaBlock::unpackTimestamp(gathered_[i].stamp)->epochMilliseconds / kMillisecondsPerSecond;
        entries_[n++] = {entries_[i].block, t->epochMilliseconds, stampSeconds * sampleRate - gathered_[i].offset};
    }
    entries_.resize(n);
    gathered_.clear();
    gathered_.shrink_to_fit();
    if (entries_.empty() || sampleRate == 0)
        return;
    const std::int64_t nominal = std::int64_t{samplesPerBlock} * kMillisecondsPerSecond / sampleRate;
    keepConsistentRuns(nominal, sampleRate);
    keepCountable(sampleRate, samplesPerBlock);
}

void CwaTimeline::keepConsistentRuns(std::int64_t nominal, unsigned sampleRate)
{
    // A logger writes its blocks one after the other: each block's time follows the one
    // before by about a block's time for every block between them. Where it does not, the
    // logger paused, or a stamp is wrong. A pause moves every later block on together, so the
    // blocks on either side keep following one another in runs; a wrong stamp sets its block
    // apart from both neighbours. The recording is the chain of runs in time order that holds
    // the most blocks: a block stamped before the blocks around it, or after them, stays out
    // of it. A run of one block that follows on from neither side is a stamp off the others
    // as well (a genuine pause costs nothing there, for the blocks after it still follow one
    // another).
    const std::vector<Entry> all = entries_;
    const auto joins = [&](std::size_t a, std::size_t b) {
        const double expected = static_cast<double>(all[b].block - all[a].block) * static_cast<double>(nominal);
        const double elapsed = static_cast<double>(all[b].epochMilliseconds - all[a].epochMilliseconds);
        const double slack = static_cast<double>(nominal) / 2 + expected * kDriftShare +
                             static_cast<double>(kMillisecondsPerSecond) / sampleRate;
        return elapsed >= 0 && std::abs(elapsed - expected) <= slack;
    };
    struct Run {
        std::size_t first = 0;
        std::size_t last = 0;
        std::size_t chained = 0;  // blocks in the heaviest chain that ends with this run
        std::size_t previous = SIZE_MAX;
        // The first block of the run in that chain: the ones before it are stamped before the
        // chain's previous run ends.
        std::size_t from = 0;
        std::size_t firstMember = 0;  // the run's first place in `members`
        std::size_t members = 0;
    };
    // A block that follows on from neither neighbour while they follow on from each other is
    // the one stamp wrong there: it is left out before the runs are formed, so that it does
    // not split them.
    std::vector<bool> outlier(all.size(), false);
    for (std::size_t i = 1, before = 0; i + 1 < all.size(); ++i) {
        if (!joins(before, i) && !joins(i, i + 1) && joins(before, i + 1))
            outlier[i] = true;
        else
            before = i;
    }
    std::vector<Run> runs;
    std::vector<std::size_t> members;  // the blocks of the runs in order, none left out
    std::size_t last = SIZE_MAX;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (outlier[i])
            continue;
        if (last == SIZE_MAX || !joins(last, i))
            runs.push_back({i, i, 0, SIZE_MAX, i, members.size(), 0});
        else
            runs.back().last = i;
        ++runs.back().members;
        members.push_back(i);
        last = i;
    }
    // The chains found so far by the time their last run ends, each heavier than every chain
    // that ends earlier: the heaviest chain a run can extend is the last one ending before it.
    std::map<std::int64_t, std::pair<std::size_t, std::size_t>> stairs;
    std::size_t heaviest = 0;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        Run& run = runs[r];
        const std::size_t blocks = run.last - run.first + 1;
        const std::int64_t begins = all[run.first].epochMilliseconds;
        const std::int64_t ends = all[run.last].epochMilliseconds;
        run.chained = blocks;
        if (auto before = stairs.upper_bound(begins); before != stairs.begin()) {
            --before;
            run.chained += before->second.first;
            run.previous = before->second.second;
        }
        // A clock set back while the logger recorded stamps the blocks after the step before
        // the last ones ahead of it: the run after the step can follow a chain that ends
        // within it from its first block stamped after that chain's end, and only the blocks
        // before that one are lost. A few of the chains ending there are enough to find it.
        const auto runMembers = std::span(members).subspan(run.firstMember, run.members);
        std::size_t tried = 0;
        for (auto overlap = stairs.upper_bound(begins);
             overlap != stairs.end() && overlap->first <= ends && tried < kOverlapsTried; ++overlap, ++tried) {
            const std::size_t from = *std::partition_point(runMembers.begin(), runMembers.end(), [&](std::size_t i) {
                return all[i].epochMilliseconds < overlap->first;
            });
            const std::size_t chained = overlap->second.first + run.last - from + 1;
            if (chained > run.chained) {
                run.chained = chained;
                run.previous = overlap->second.second;
                run.from = from;
            }
        }
        // On equal weight the chain found first, that is the earlier blocks, is kept.
        if (run.chained > runs[heaviest].chained)
            heaviest = r;
        auto at = stairs.upper_bound(ends);
        if (at != stairs.begin() && std::prev(at)->second.first >= run.chained)
            continue;
        for (at = stairs.lower_bound(ends); at != stairs.end() && at->second.first <= run.chained;)
            at = stairs.erase(at);
        stairs[ends] = {run.chained, r};
    }
    std::vector<Verdict> verdicts(all.size(), Verdict::OutOfOrder);
    std::vector<std::size_t> chain;
    for (std::size_t r = heaviest; r != SIZE_MAX; r = runs[r].previous)
        chain.push_back(r);
    std::reverse(chain.begin(), chain.end());
    const auto lone = [&](std::size_t r) { return runs[r].from == runs[r].last; };
    const bool anyLonger = !std::all_of(chain.begin(), chain.end(), lone);
    if (!anyLonger) {
        // Where no two blocks follow one another, nothing bears out any gap between them. Of
        // two blocks the first stands alone rather than a pause that a single stamp claims;
        // where more agree on no timeline, their stamps say nothing of when they were recorded.
        if (all.size() > 2) {
            keepOnly(all, std::vector<Verdict>(all.size(), Verdict::Apart));
            return;
        }
        chain.resize(1);
    }
    for (std::size_t c = 0; c < chain.size(); ++c) {
        const Run& run = runs[chain[c]];
        // A block left out between two runs splits them; a lone block still follows on when
        // it fits its neighbours in the chain across such a gap.
        const bool apart = anyLonger && lone(chain[c]) && !(c > 0 && joins(runs[chain[c - 1]].last, run.from)) &&
                           !(c + 1 < chain.size() && joins(run.last, runs[chain[c + 1]].from));
        for (std::size_t i = run.from; i <= run.last; ++i)
            if (!outlier[i])
                verdicts[i] = apart ? Verdict::Apart : Verdict::Kept;
    }
    keepOnly(all, verdicts);
}

void CwaTimeline::keepOnly(const std::vector<Entry>& all, const std::vector<Verdict>& verdicts)
{
    entries_.clear();
    for (std::size_t i = 0; i < all.size(); ++i) {
        switch (verdicts[i]) {
        case Verdict::Kept:
            entries_.push_back(all[i]);
            break;
        case Verdict::Apart:
            reject(all[i].block, Fault::TimeApart);
            break;
        case Verdict::Uncountable:
            reject(all[i].block, Fault::Uncountable);
            break;
        case Verdict::OutOfOrder:
            // Told by the kept block before it, or when there is none, the one after it.
            reject(all[i].block, !entries_.empty() && all[i].epochMilliseconds < entries_.back().epochMilliseconds
                                     ? Fault::TimeBackwards
                                     : Fault::TimeAhead);
            break;
        }
    }
}

void CwaTimeline::keepCountable(unsigned sampleRate, std::uint32_t samplesPerBlock)
{
    // The recording's samples are counted in 32 bits: of blocks further apart than that can
    // number, the most that fit are kept.
    const std::int64_t countable =
        (static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max()) - samplesPerBlock) / sampleRate *
        kMillisecondsPerSecond;
    if (entries_.empty() || entries_.back().epochMilliseconds - entries_.front().epochMilliseconds <= countable)
        return;
    std::size_t bestFirst = 0, bestLast = 0;
    for (std::size_t first = 0, last = 0; last < entries_.size(); ++last) {
        while (entries_[last].epochMilliseconds - entries_[first].epochMilliseconds > countable)
            ++first;
        if (last - first > bestLast - bestFirst)
            bestFirst = first, bestLast = last;
    }
    const std::vector<Entry> all = entries_;
    std::vector<Verdict> verdicts(all.size(), Verdict::Uncountable);
    std::fill(verdicts.begin() + static_cast<std::ptrdiff_t>(bestFirst),
              verdicts.begin() + static_cast<std::ptrdiff_t>(bestLast) + 1, Verdict::Kept);
    keepOnly(all, verdicts);
}

void CwaTimeline::plan(unsigned sampleRate, std::uint32_t samplesPerBlock)
{
    const auto perBlock = static_cast<std::int64_t>(samplesPerBlock);
    if (sampleRate == 0) {
        // No time to place the blocks by: one after the other.
        for (std::size_t i = 0; i < entries_.size(); ++i)
            entries_[i] = {entries_[i].block, entries_[i].epochMilliseconds, static_cast<std::int64_t>(i) * perBlock};
        return;
    }
    if (entries_.empty())
        return;
    // Each block begins at the sample its stamp names: the stamps are the recording's time,
    // and a sample clock that runs fast or slow against them, or a rate that is no whole
    // number of samples a second, must not move the blocks off it.
    const std::int64_t origin = entries_.front().startSample;
    for (Entry& e : entries_)
        e.startSample -= origin;
    for (std::size_t i = 0; i + 1 < entries_.size(); ++i) {
        const std::int64_t whole = entries_[i + 1].startSample - entries_[i].startSample - perBlock;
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
