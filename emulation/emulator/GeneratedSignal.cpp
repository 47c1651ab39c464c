/*
 * Turns a script of timed segments into raw accelerometer and magnetometer codes, worked out from
 * a sample's index, the script, the seed and the format. The constructor lays the segments out
 * along the sample axis, and segmentOf() maps an index back to its segment. Moving segments add a
 * sine to the posture's vector, with noise on the accelerometer. accel() and mag() look in the
 * tables that the constructor filled and otherwise compute the same value again, so results do not
 * depend on the order of calls.
 */
#include "emulation/emulator/GeneratedSignal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "emulation/emulator/SplitMix.h"

namespace kiv::emulator {

namespace {

// Raw codes a logger never writes as a sample: a zero byte reads as a damaged axis and
// all-0xFF as erased memory, 254-triplets as markers.
constexpr int kLowestCode8 = 1, HighestCode8 = 253;
constexpr int kLowestCode10 = 4, HighestCode10 = 1019;
// A magnetometer group of 3 bytes stores X as 1023 - 4 b1, Y as 4 b0 and Z as 4 b2.
constexpr int kMagCentre = 512, MagHalfScale = 400;
// In the 3-byte form these limits keep the stored bytes within 2 to 254: X = 7 gives (1023 - 7) /
// 4 = 254, and X = 1016 gives 1.75, rounded to 2.
constexpr int kLowestMag = 7, HighestMag = 1016;
constexpr double kMagWobble = 0.05;

int clampCode(long v, int lo, int hi) { return int(std::clamp<long>(v, lo, hi)); }

}  // namespace

GeneratedSignal::GeneratedSignal(SignalScript script, std::uint64_t seed, SignalFormat format)
    : script_(std::move(script)), seed_(seed), format_(format)
{
    double seconds = 0;
    for (const SignalSegment& s : script_.segments()) {
        // Rounding the running total, not each length, keeps the error from adding up: two
        // segments of 0.5 s at 25 Hz start at 0 and 13 (12.5 rounded) and end at 25, not 26.
        segmentStarts_.push_back(std::uint32_t(std::llround(seconds * format_.rateHz)));
        seconds += s.seconds;
    }
    sampleCount_ = std::uint32_t(std::llround(seconds * format_.rateHz));
    // A sample is asked for again and again (its sector is made for every read of it): a moving
    // one, which takes a sine to make, is made once here.
    std::uint64_t moving = 0;
    for (std::size_t seg = 0; seg < segmentStarts_.size(); ++seg)
        if (script_.segments()[seg].kind == SignalSegment::Kind::Move)
            moving += segmentEnd(seg) - segmentStarts_[seg];
    // Leaves both tables empty, which accel(), mag() and keptMovingFrom() take as nothing kept.
    if (moving > kMostMovingSamplesKept)
        return;
    movingAccel_.resize(segmentStarts_.size());
    movingMag_.resize(segmentStarts_.size());
    for (std::size_t seg = 0; seg < segmentStarts_.size(); ++seg) {
        if (script_.segments()[seg].kind != SignalSegment::Kind::Move)
            continue;
        for (std::uint32_t i = segmentStarts_[seg]; i < segmentEnd(seg); ++i) {
            movingAccel_[seg].push_back(makeAccel(i));
            if (format_.magnetometer)
                movingMag_[seg].push_back(makeMag(i));
        }
    }
}

std::uint32_t GeneratedSignal::segmentEnd(std::size_t seg) const
{
    return seg + 1 < segmentStarts_.size() ? std::min(segmentStarts_[seg + 1], sampleCount_) : sampleCount_;
}

std::size_t GeneratedSignal::segmentOf(std::uint32_t i) const
{
    // Finds the last segment that starts at or before i, so an empty segment sharing its start
    // with the next is passed over. With starts 0, 13 and 25, sample 13 belongs to segment 1. The
    // script must hold at least one segment.
    auto it = std::upper_bound(segmentStarts_.begin(), segmentStarts_.end(), i);
    return std::size_t(it - segmentStarts_.begin()) - 1;
}

std::uint16_t GeneratedSignal::accelCode(double g) const
{
    const double fullScale = format_.bits == 10 ? 1024.0 : 256.0;
    // Maps -rangeG to 0 and +rangeG to full scale: at 8 bits and a range of 8 g, 1 g gives 9 / 16
    // * 256 = 144. The clamp also catches +rangeG itself, which would give 256.
    const long code = std::lround((g + format_.rangeG) / (2.0 * format_.rangeG) * fullScale);
    return format_.bits == 10 ? std::uint16_t(clampCode(code, kLowestCode10, HighestCode10))
                              : std::uint16_t(clampCode(code, kLowestCode8, HighestCode8));
}

Triplet GeneratedSignal::accel(std::uint32_t i) const
{
    const std::size_t seg = segmentOf(i);
    if (seg < movingAccel_.size() && !movingAccel_[seg].empty() && i - segmentStarts_[seg] < movingAccel_[seg].size())
        return movingAccel_[seg][i - segmentStarts_[seg]];
    return makeAccel(i);
}

Triplet GeneratedSignal::makeAccel(std::uint32_t i) const
{
    const SignalSegment& seg = script_.segments()[segmentOf(i)];
    std::array<double, 3> g = gravityOf(seg.posture);
    if (seg.kind == SignalSegment::Kind::Move) {
        // Time runs from the start of the recording, not of the segment, so a sample needs nothing
        // from its neighbours. The noise index 3 * i + a is different for each axis of each
        // sample, and 64 bits keep it from wrapping.
        const double t = double(i) / format_.rateHz;
        const double swing = seg.amplitudeG * std::sin(2.0 * std::numbers::pi * seg.frequencyHz * t);
        const std::array<double, 3> up = gravityOf(seg.posture);
        for (std::size_t a = 0; a < 3; ++a)
            g[a] += swing * up[a] + seg.noiseG * SplitMix::symmetricAt(seed_, 3ull * i + a);
    }
    return {accelCode(g[0]), accelCode(g[1]), accelCode(g[2])};
}

Triplet GeneratedSignal::quantiseMag(double fx, double fy, double fz) const
{
    auto code = [](double f) { return clampCode(std::lround(kMagCentre + f * MagHalfScale), kLowestMag, HighestMag); };
    int x = code(fx), y = code(fy), z = code(fz);
    if (format_.coarseMagnetometer) {
        // Rounds to what three bytes can carry: x = 912 becomes 1023 - 4 * 28 = 911, and y = 513
        // becomes 512.
        x = 1023 - 4 * int(std::lround((1023 - x) / 4.0));
        y = 4 * int(std::lround(y / 4.0));
        z = 4 * int(std::lround(z / 4.0));
    }
    return {std::uint16_t(x), std::uint16_t(y), std::uint16_t(z)};
}

Triplet GeneratedSignal::mag(std::uint32_t i) const
{
    const std::size_t seg = segmentOf(i);
    if (seg < movingMag_.size() && !movingMag_[seg].empty() && i - segmentStarts_[seg] < movingMag_[seg].size())
        return movingMag_[seg][i - segmentStarts_[seg]];
    return makeMag(i);
}

Triplet GeneratedSignal::makeMag(std::uint32_t i) const
{
    const SignalSegment& seg = script_.segments()[segmentOf(i)];
    std::array<double, 3> f = fieldOf(seg.posture);
    if (seg.kind == SignalSegment::Kind::Move) {
        const double t = double(i) / format_.rateHz;
        const double turn = kMagWobble * std::sin(2.0 * std::numbers::pi * seg.frequencyHz * 0.5 * t);
        f = {f[0] + turn, f[1] - turn, f[2] + 0.5 * turn};
    }
    return quantiseMag(f[0], f[1], f[2]);
}

bool GeneratedSignal::repeatsPrevious(std::uint32_t i) const
{
    if (i == 0 || i >= sampleCount_)
        return false;
    if (!(accel(i) == accel(i - 1)))
        return false;
    return !format_.magnetometer || mag(i) == mag(i - 1);
}

std::uint32_t GeneratedSignal::stillUntil(std::uint32_t i) const
{
    const std::size_t seg = segmentOf(i);
    if (script_.segments()[seg].kind != SignalSegment::Kind::Still)
        return i + 1;
    return segmentEnd(seg);
}

std::span<const Triplet> GeneratedSignal::keptMovingFrom(std::uint32_t i) const
{
    if (i >= sampleCount_)
        return {};
    const std::size_t seg = segmentOf(i);
    // A still segment's table is empty, so this test covers still samples as well as tables that
    // were not filled.
    if (seg >= movingAccel_.size() || i - segmentStarts_[seg] >= movingAccel_[seg].size())
        return {};
    return std::span<const Triplet>(movingAccel_[seg]).subspan(i - segmentStarts_[seg]);
}

std::uint32_t GeneratedSignal::repeatsFrom(std::uint32_t i, std::uint32_t limit) const
{
    limit = std::min(limit, sampleCount_);
    std::uint32_t j = i;
    while (j < limit && repeatsPrevious(j)) {
        // Within one still segment every sample is the same: skip to its end at once.
        const std::size_t seg = segmentOf(j);
        // A segment's first sample is compared with the segment before it, so the skip starts from
        // the second. With one posture over still segments 0-99 and 100-199, a count from 50 jumps
        // to 100, steps to 101 and jumps to 200.
        if (script_.segments()[seg].kind == SignalSegment::Kind::Still && j > segmentStarts_[seg]) {
            const std::uint32_t end = seg + 1 < segmentStarts_.size() ? segmentStarts_[seg + 1] : sampleCount_;
            j = std::min(end, limit);
            continue;
        }
        ++j;
    }
    return j - i;
}

std::vector<Triplet> GeneratedSignal::accelSamples(std::uint32_t first, std::uint32_t count) const
{
    std::vector<Triplet> out;
    out.reserve(count);
    for (std::uint32_t i = first; i < first + count; ++i)
        out.push_back(accel(i));
    return out;
}

std::vector<Triplet> GeneratedSignal::magSamples(std::uint32_t first, std::uint32_t count) const
{
    std::vector<Triplet> out;
    out.reserve(count);
    for (std::uint32_t i = first; i < first + count; ++i)
        out.push_back(mag(i));
    return out;
}

}  // namespace kiv::emulator
