/*
 * Turns one sector's raw bytes into sample triplets and finds the damaged slots. loadFromBytes
 * takes the format from its parameters and runs one of two decoders, then looks for run markers
 * that cannot be genuine, blanks a sector found invalid and sums up the flags. Both decoders send
 * doubtful groups through classify, which records flags and markers, and storeGroup, which writes
 * the slot and carries lastGood forward. The flag, marker and run maps are only added to, so reset
 * must come before an object is loaded again.
 */
#include "core/parse/AccelSector.h"

#include <algorithm>
#include <optional>

#include "base/Log.h"
#include "core/parse/OrientationMagnitudeTracker.h"

namespace kiv {

namespace {

// Erased means that the whole group holds this byte; a single 255 on one axis is an ordinary code.
constexpr std::uint8_t kErasedByte = 0xFF;
// Three bytes of 254 stand where the logger interrupted the accelerometer stream for a
// magnetometer reading (3-byte formats only).
constexpr std::uint8_t kMagMarkerByte = 254;
// Adjacent run markers are legitimate only when the first one is full (the logger's
// largest count); a shorter first marker means the sector is damaged.
constexpr std::uint32_t kFullRunCount = 253;
// A run repeating a sample this far from 1 g cannot be the logger lying still.
constexpr float kImplausibleRunG = 1.5f;

// The fourth byte of a 10-bit group carries the two low bits of each axis.
std::uint16_t tenBit(std::uint8_t high, std::uint8_t extra, int axis)
{
    // With high 128 and extra 0x24, axis 1 has the low bits (0x24 >> 2) & 3 = 1, which gives 128 *
    // 4 + 1 = 513.
    return static_cast<std::uint16_t>(high * 4 + ((extra >> (2 * axis)) & 3));
}

}  // namespace

// One slot's raw bytes on their way from classify to storeGroup; extra stays 0 in the three-byte
// formats.
struct AccelSector::Group {
    std::uint8_t x = 0, y = 0, z = 0, extra = 0;
    bool replaced = false;  // holds lastGood (already decoded codes) instead of bytes
};

// Empties what a load adds to. The format fields, valid and lastGood are left alone because
// loadFromBytes overwrites them.
void AccelSector::reset()
{
    sampleCount = 0;
    startSample = 0;
    startsWithRun = false;
    hasConsecutiveRuns = false;
    allErased = allZero = someErased = someZero = somePartialZero = false;
    samples.clear();
    magSamples.clear();
    sampleFlags.clear();
    magMarkers.clear();
    runs.clear();
}

// Run markers are tested first, since they too begin with zeros. In the three-byte format (0, 0,
// 5) is a marker, (0, 0, 0) is all zero, and (0, 7, 9) or (9, 0, 7) is partly zero.
AccelSector::GroupKind AccelSector::classify(Group& g, std::uint32_t slot)
{
    std::optional<AccelSampleFlag> flag;
    bool magMarker = false;
    if (bytesPerSample == 4) {
        // The count sits in the fourth byte here: (0, 0, 0, 12) is a run of 12, while (0, 0, 0, 0)
        // falls through to all zero.
        if (g.x == 0 && g.y == 0 && g.z == 0 && g.extra != 0)
            return GroupKind::RunMarker;
        if (g.x == kErasedByte && g.y == kErasedByte && g.z == kErasedByte && g.extra == kErasedByte)
            flag = SAMPLE_ERASED;
        else if (g.x == 0)
            flag = g.y == 0 && g.z == 0 ? SAMPLE_ALL_ZERO : SAMPLE_PARTIAL_ZERO;
    } else {
        // This takes out every nonzero z behind two zeros, so further down x and y both zero means
        // that z is zero as well.
        if (g.x == 0 && g.y == 0 && g.z != 0)
            return GroupKind::RunMarker;
        if (g.x == kMagMarkerByte && g.y == kMagMarkerByte && g.z == kMagMarkerByte)
            magMarker = true;
        else if (g.x == kErasedByte && g.y == kErasedByte && g.z == kErasedByte)
            flag = SAMPLE_ERASED;
        else if (g.x == 0)
            flag = g.y == 0 ? SAMPLE_ALL_ZERO : SAMPLE_PARTIAL_ZERO;
    }
    // Catches zeros behind a nonzero x. Four-byte groups are judged by the high byte alone, so a y
    // or z code of 1 to 3 is flagged too.
    if (!flag && !magMarker && (g.y == 0 || g.z == 0))
        flag = SAMPLE_PARTIAL_ZERO;
    // Kept apart from sampleFlags, because an entry there would make loadFromBytes discard the
    // sector.
    if (magMarker)
        magMarkers[slot] = 0;
    if (flag)
        sampleFlags[slot] = *flag;
    // Damaged groups and magnetometer markers take the last good sample's place.
    g.replaced = flag.has_value() || magMarker;
    return GroupKind::Sample;
}

// The slot must already exist in samples. A marker leaves lastGood untouched, while a sample
// becomes the new lastGood, so a stretch of damaged groups repeats one and the same triplet.
std::uint32_t AccelSector::storeGroup(Group& g, GroupKind kind, std::uint32_t slot, bool& previousWasRun)
{
    std::uint16_t* out = &samples[3 * slot];
    if (kind == GroupKind::RunMarker) {
        // With runCountPlusOne a z of 5 stands for 6 repetitions; the four-byte format ignores
        // that setting.
        const std::uint32_t count = bytesPerSample == 4 ? g.extra : (runCountPlusOne ? g.z + 1u : g.z);
        if (slot == 0)
            startsWithRun = true;
        out[0] = 0;
        out[1] = 0;
        out[2] = static_cast<std::uint16_t>(count);
        sampleCount += count;
        runs[slot] = count;
        // Set for any neighbouring pair, even one that flagConsecutiveRuns goes on to accept.
        if (previousWasRun)
            hasConsecutiveRuns = true;
        previousWasRun = true;
        return count;
    }
    AccelSample s;
    if (g.replaced)
        s = lastGood;
    else if (bytesPerSample == 4)
        s = {tenBit(g.x, g.extra, 0), tenBit(g.y, g.extra, 1), tenBit(g.z, g.extra, 2)};
    else
        s = {g.x, g.y, g.z};
    std::copy(s.begin(), s.end(), out);
    ++sampleCount;
    lastGood = s;
    previousWasRun = false;
    return 0;
}

// Writes ordinary triplets straight out and leaves only groups with a zero byte or three equal
// bytes of 254 or 255 to classify and storeGroup. The fast path skips sampleCount and lastGood,
// which are therefore caught up before a slow group and worked out again at the end.
void AccelSector::decodePlain(const std::uint8_t* data, std::uint32_t slots)
{
    samples.assign(3 * static_cast<std::size_t>(slots), 0);
    bool previousWasRun = false;
    std::uint16_t* out = samples.data();
    for (std::uint32_t k = 0; k < slots; ++k, data += bytesPerSample, out += 3) {
        const std::uint8_t extra = bytesPerSample == 4 ? data[3] : std::uint8_t{0};
        // Most groups are plain samples: no zero byte and not a marker or erased pattern.
        const bool uniform = data[0] == data[1] && data[1] == data[2] && data[0] >= kMagMarkerByte;
        if (data[0] != 0 && data[1] != 0 && data[2] != 0 && !uniform) {
            if (bytesPerSample == 4) {
                out[0] = tenBit(data[0], extra, 0);
                out[1] = tenBit(data[1], extra, 1);
                out[2] = tenBit(data[2], extra, 2);
            } else {
                out[0] = data[0];
                out[1] = data[1];
                out[2] = data[2];
            }
            previousWasRun = false;
            continue;
        }
        // The slot before may have come through the fast path, so lastGood is fetched from the
        // output. After a run marker that slot holds (0, 0, count), which is no sample, and
        // lastGood is already current.
        if (k > 0 && !previousWasRun)
            lastGood = {out[-3], out[-2], out[-1]};
        Group g{data[0], data[1], data[2], extra};
        storeGroup(g, classify(g, k), k, previousWasRun);
    }
    // Plain samples on the fast path count and set lastGood in one go.
    sampleCount = 0;
    // Replaces whatever storeGroup added up. A sample, a marker of 9 and another sample give 1 + 9
    // + 1 = 11.
    for (std::uint32_t k = 0; k < slots; ++k) {
        const std::uint16_t* s = &samples[3 * k];
        sampleCount += s[0] == 0 && s[1] == 0 ? s[2] : 1u;
    }
    // If the sector holds nothing but markers, the loop finds no sample and lastGood keeps the
    // value it came in with.
    for (std::uint32_t k = slots; k-- > 0;) {
        const std::uint16_t* s = &samples[3 * k];
        if (s[0] != 0 || s[1] != 0) {
            lastGood = {s[0], s[1], s[2]};
            break;
        }
    }
}

// Splits groups that take turns, accelerometer first. After a run marker the turn stays, and the
// count waits in pending until the next magnetometer reading.
void AccelSector::decodeInterleaved(const std::uint8_t* data, std::uint32_t slots)
{
    // Run markers keep the accelerometer's turn, so a sector can hold more accelerometer
    // slots than half its groups; the vectors grow as needed and are cut to what was decoded.
    samples.assign(3 * static_cast<std::size_t>(slots / 2), 0);
    magSamples.assign(3 * static_cast<std::size_t>(slots / 2), 0);
    bool accelTurn = true;
    bool previousWasRun = false;
    bool skipNext = false;
    std::uint32_t pending = 0;
    std::uint32_t k = 0;
    std::uint32_t m = 0;
    for (std::uint32_t i = 0; i < slots; ++i, data += bytesPerSample) {
        if (skipNext) {
            skipNext = false;
            continue;
        }
        const std::uint8_t extra = bytesPerSample == 4 ? data[3] : std::uint8_t{0};
        if (accelTurn) {
            // storeGroup writes through a pointer into samples, so the room has to be there before
            // the call.
            if (samples.size() < 3 * (static_cast<std::size_t>(k) + 1))
                samples.resize(3 * (static_cast<std::size_t>(k) + 1), 0);
            Group g{data[0], data[1], data[2], extra};
            const std::uint32_t count = storeGroup(g, classify(g, k), k, previousWasRun);
            if (count != 0)
                pending = count;
            else
                accelTurn = false;
            ++k;
        } else {
            // The run is copied into the magnetometer stream ahead of this reading, and the group
            // after the reading is passed over. For A, M, run of 5, A, M both streams then hold a
            // sample, (0, 0, 5) and a sample, or 7 samples each.
            if (pending != 0) {
                if (magSamples.size() < 3 * (static_cast<std::size_t>(m) + 1))
                    magSamples.resize(3 * (static_cast<std::size_t>(m) + 1), 0);
                magSamples[3 * m] = 0;
                magSamples[3 * m + 1] = 0;
                magSamples[3 * m + 2] = static_cast<std::uint16_t>(pending);
                setMagnetometerSample(m + 1, data[0], data[1], data[2], extra);
                m += 2;
                skipNext = true;
                pending = 0;
            } else {
                setMagnetometerSample(m, data[0], data[1], data[2], extra);
                m += 1;
            }
            accelTurn = true;
        }
    }
    samples.resize(3 * static_cast<std::size_t>(k));
    magSamples.resize(3 * static_cast<std::size_t>(m));
}

// Stores ten-bit codes whatever the format: without a fourth byte extra is 0, and a b0 of 130
// becomes 520. A slot beyond the end grows magSamples, with zeros in any gap.
void AccelSector::setMagnetometerSample(std::uint32_t slot, std::uint8_t b0, std::uint8_t b1, std::uint8_t b2,
                                        std::uint8_t extra)
{
    // The magnetometer's first axis comes from the second byte, mounted the other way round.
    const auto x = static_cast<std::uint16_t>(1023 - 4 * b1 + ((extra >> 2) & 3));
    const auto y = tenBit(b0, extra, 0);
    const auto z = tenBit(b2, extra, 2);
    if (magSamples.size() < 3 * (static_cast<std::size_t>(slot) + 1))
        magSamples.resize(3 * (static_cast<std::size_t>(slot) + 1), 0);
    magSamples[3 * slot] = x;
    magSamples[3 * slot + 1] = y;
    magSamples[3 * slot + 2] = z;
    // A zero is only logged here; it neither flags a slot nor invalidates the sector.
    if ((x == 0 || y == 0 || z == 0) && !quiet_)
        KIVLOG(INFO) << "Mag: (" << x << ", " << y << ", " << z << ")";
}

void AccelSector::flagConsecutiveRuns()
{
    // With an empty map std::next would step past the end.
    if (runs.size() < 2)
        return;
    for (auto it = runs.begin(), next = std::next(it); next != runs.end(); ++it, ++next) {
        // Counts of 253 and 40 in slots 7 and 8 pass, while 40 and 12 flag both slots. A pair that
        // starts in slot 0 is exempt.
        if (it->first != 0 && next->first == it->first + 1 && it->second < kFullRunCount) {
            sampleFlags[it->first] = SAMPLE_CONSECUTIVE_RUN;
            sampleFlags[next->first] = SAMPLE_CONSECUTIVE_RUN;
        }
    }
}

// Judges each run by the sample it repeats. loadFromBytes calls this only when something is
// flagged already, so it adds detail and does not decide validity by itself.
void AccelSector::flagImplausibleRuns(const AccelSectionSettings& settings)
{
    OrientationMagnitudeTracker tracker;
    tracker.fullScale = settings.fullScale();
    tracker.range = settings.rangeG;
    for (auto it = runs.begin(); it != runs.end();) {
        const std::uint32_t k = it->first;
        // A marker after a marker repeats the sample before both; the marker itself is no sample.
        const bool afterMarker = k != 0 && samples[3 * (k - 1)] == 0 && samples[3 * (k - 1) + 1] == 0;
        if (k != 0 && !afterMarker) {
            tracker.addSample(slot(k - 1));
            if (tracker.magnitude > kImplausibleRunG) {
                sampleFlags[k] = SAMPLE_IMPLAUSIBLE_RUN;
                // Erasing from a flat map shifts the later entries, so the loop must go on from
                // the returned iterator.
                it = runs.erase(it);
                continue;
            }
        }
        ++it;
    }
}

// Keeps the number of slots but makes each one sample: 84 slots count as 84 samples, however many
// repetitions their markers stood for. The fill value is not zero, so no blanked slot reads as a
// run marker. sampleFlags stay for summariseFlags.
void AccelSector::blank()
{
    runCountPlusOne = false;
    startsWithRun = false;
    hasConsecutiveRuns = false;
    runs.clear();
    std::fill(samples.begin(), samples.end(), kBlankedValue);
    sampleCount = slotCount();
}

void AccelSector::summariseFlags()
{
    std::uint32_t erased = 0, zero = 0, partialZero = 0;
    for (const auto& [slotIndex, flag] : sampleFlags) {
        erased += flag == SAMPLE_ERASED;
        zero += flag == SAMPLE_ALL_ZERO;
        partialZero += flag == SAMPLE_PARTIAL_ZERO;
    }
    someErased = erased > 0;
    // A slot has at most one flag, so the counts match only if every slot is erased. The test for
    // more than zero keeps a sector without slots from passing as erased.
    allErased = erased > 0 && erased == slotCount();
    someZero = zero > 0;
    allZero = zero > 0 && zero == slotCount();
    somePartialZero = partialZero > 0;
}

void AccelSector::loadFromBytes(const std::vector<std::uint8_t>& bytes, std::size_t offset, const LoadParams& params)
{
    bytesPerSample = params.settings.bytesPerSample();
    runCountPlusOne = params.settings.runCountPlusOne;
    valid = params.valid;
    lastGood = params.lastGood;
    quiet_ = params.quiet;
    // Never read past the buffer, whatever the caller says the payload is.
    const std::size_t available = offset < bytes.size() ? bytes.size() - offset : 0;
    const auto payload = static_cast<std::uint32_t>(std::min<std::size_t>(params.payloadBytes, available));
    // Bytes that do not fill a group are dropped: 250 bytes of three-byte samples give 83 slots.
    const std::uint32_t slots = payload / bytesPerSample;
    const std::uint8_t* data = bytes.data() + std::min(offset, bytes.size());
    if (params.settings.interleavedMagnetometer)
        decodeInterleaved(data, slots);
    else
        decodePlain(data, slots);

    // Has to run before the test below, as its flags alone can invalidate the sector.
    flagConsecutiveRuns();
    // One flagged slot is enough to give up the whole sector.
    if (!sampleFlags.empty()) {
        flagImplausibleRuns(params.settings);
        valid = false;
    }
    if (!valid)
        blank();
    summariseFlags();
}

}  // namespace kiv
