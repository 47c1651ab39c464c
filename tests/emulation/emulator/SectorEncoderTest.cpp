// The emulator's sector encoding against the host's reading rules: the worked group
// layouts, run markers, 10-bit groups, interleaved magnetometer groups and the sector
// records. The reference reader below is written from the host's decoding rules, not taken
// from the host's code, so that a misreading on either side shows here or in the round trip.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "emulation/emulator/RecordingMemory.h"
#include "emulation/emulator/SectorEncoder.h"

namespace kiv::emulator {
namespace {

using Bytes = std::vector<std::uint8_t>;

// --- reference reader -------------------------------------------------------------------

struct ReadBack {
    // accel and mag grow from sector to sector, since a run may repeat the last sample read before
    // it. damaged holds group numbers within one sector, so the caller clears it before each read.
    std::vector<Triplet> accel;  // runs expanded
    std::vector<Triplet> mag;
    std::vector<std::size_t> damaged;  // groups of the last sector read that the host would flag
};

// What one group can be on the accelerometer's turn. Magnetometer groups and fillers are not
// classified; readSector goes by their position.
enum class GroupKind { Sample, Run, Damaged };

struct Group {
    GroupKind kind;
    Triplet value;
    std::uint32_t count = 0;
};

// Decides on the bytes alone. The run markers must be tested before the check for single zero
// bytes, which would otherwise call each of them damaged. A run with a stored count of zero counts
// as damage.
Group classify(const std::uint8_t* g, std::size_t bps, bool runCountPlusOne)
{
    const std::uint8_t x = g[0], y = g[1], z = g[2], extra = bps == 4 ? g[3] : 0;
    if (bps == 4) {
        if (x == 255 && y == 255 && z == 255 && extra == 255)
            return {GroupKind::Damaged, {}, 0};
        if (x == 0 && y == 0 && z == 0)
            return extra ? Group{GroupKind::Run, {}, extra} : Group{GroupKind::Damaged, {}, 0};
    } else {
        if ((x == 254 && y == 254 && z == 254) || (x == 255 && y == 255 && z == 255))
            return {GroupKind::Damaged, {}, 0};
        // In three-byte groups the third byte is the count. Loggers that store one less give 0 0 5
        // for a run of 6, which the added one puts right.
        if (x == 0 && y == 0)
            return z ? Group{GroupKind::Run, {}, runCountPlusOne ? z + 1u : z}
                     : Group{GroupKind::Damaged, {}, 0};
    }
    // A sample never has a zero in one of its three leading bytes, so a group with some but not
    // all of the marker's zeros is damaged.
    if (x == 0 || y == 0 || z == 0)
        return {GroupKind::Damaged, {}, 0};
    if (bps == 3)
        return {GroupKind::Sample, {x, y, z}, 1};
    // The fourth byte holds the two low bits of each axis, x lowest. 100, 120, 200 with 0x1B gives
    // 400 + 3, 480 + 2 and 800 + 1, so 403, 482 and 801.
    return {GroupKind::Sample,
            {std::uint16_t(x * 4 + (extra & 3)), std::uint16_t(y * 4 + ((extra >> 2) & 3)),
             std::uint16_t(z * 4 + ((extra >> 4) & 3))},
            1};
}

// The axes are swapped and one is inverted: the second byte gives x, counted down from 1023, and
// the first gives y. For 1, 1, 128, 0x16 that is 1023 - 4 + 1 = 1020, 4 + 2 = 6 and 512 + 1 = 513.
Triplet readMag(const std::uint8_t* g, std::size_t bps)
{
    const std::uint8_t extra = bps == 4 ? g[3] : 0;
    return {std::uint16_t(1023 - 4 * g[1] + ((extra >> 2) & 3)),
            std::uint16_t(4 * g[0] + (extra & 3)), std::uint16_t(4 * g[2] + ((extra >> 4) & 3))};
}

// Reads one sector's payload, groups up to `groups`, continuing `out`.
void readSector(const std::uint8_t* payload, std::size_t groups, const SectorFormat& f, ReadBack& out)
{
    const std::size_t bps = f.bytesPerSample;
    // These start afresh for each sector, while the samples in out carry on. A run marker with no
    // sample and field after it in the same sector would therefore lose the repeated fields.
    bool accelTurn = true, skip = false, previousWasRun = false;
    std::uint32_t pending = 0, previousRunCount = 0;
    for (std::size_t k = 0; k < groups; ++k) {
        const std::uint8_t* g = payload + k * bps;
        // The filler after a run is passed over unread. Classified, a filler of zeros would count
        // as damage.
        if (skip) {
            skip = false;
            continue;
        }
        if (!accelTurn) {
            // The fields repeated during a run are written out only now, before the new field is
            // added. Later, back() would be the new field and the copies would be wrong.
            for (; pending > 0; --pending)
                out.mag.push_back(out.mag.back());
            out.mag.push_back(readMag(g, bps));
            // Only a pair that follows a run marker has a filler behind it. The marker takes one
            // group, and the filler brings the layout back to whole pairs.
            skip = previousWasRun;
            previousWasRun = false;
            accelTurn = true;
            continue;
        }
        const Group group = classify(g, bps, f.runCountPlusOne);
        if (group.kind == GroupKind::Damaged) {
            out.damaged.push_back(k);
            continue;
        }
        if (group.kind == GroupKind::Run) {
            // A second marker directly after a first is damage unless the first was nearly full,
            // as when a long run is split: 255 then 45 passes, 5 then 45 does not. Markers in the
            // first two groups are exempt. The run is expanded either way.
            if (previousWasRun && k > 1 && previousRunCount < 253)
                out.damaged.push_back(k);
            // A run before any sample at all repeats a default Triplet, as there is nothing else
            // to repeat.
            for (std::uint32_t r = 0; r < group.count; ++r)
                out.accel.push_back(out.accel.empty() ? Triplet{} : out.accel.back());
            pending = f.interleavedMagnetometer ? group.count : 0;
            previousWasRun = true;
            previousRunCount = group.count;
            continue;
        }
        out.accel.push_back(group.value);
        // With interleaving, previousWasRun is left as it is here, because the magnetometer's turn
        // still needs it to decide about the filler.
        if (f.interleavedMagnetometer)
            accelTurn = false;
        else
            previousWasRun = false;
    }
}

// The host's sample count of a full sector: groups of 3, 4 or (interleaved 10-bit) 8 bytes,
// a group with zero leading bytes counting its last byte.
std::uint32_t hostSampleCount(const std::uint8_t* payload, const SectorFormat& f)
{
    // In the interleaved case this works on pairs. A run marker and the sample behind it count as
    // the run alone, and that sample's field with its filler then counts as one. For a run of 250
    // followed by a sample, this gives 250 + 1.
    const std::size_t g = f.interleavedMagnetometer ? 8 : f.bytesPerSample;
    const std::size_t zeros = f.bytesPerSample == 3 ? 2 : 3;
    std::uint32_t count = 0;
    for (std::size_t at = 0; at + g <= f.payloadBytes; at += g) {
        const bool run = std::all_of(payload + at, payload + at + zeros, [](std::uint8_t b) { return b == 0; });
        // A marker adds its stored count as it stands, so the result does not hold for loggers
        // that store one less.
        count += run ? payload[at + zeros] : 1;
    }
    return count;
}

// --- worked group layouts ---------------------------------------------------------------

TEST(SectorGroupLayout, SamplesRunsAndMagnetometerGroupsAsTheHostReadsThem)
{
    // The writer is a plain function pointer, so the lambdas in the table must not capture
    // anything.
    struct Case {
        const char* what;
        Bytes expected;
        void (*write)(std::uint8_t*);
    };
    const Case cases[] = {
        {"8-bit sample", {0x12, 0x34, 0x56},
         [](std::uint8_t* g) { SectorEncoder::putSample(g, {0x12, 0x34, 0x56}, 3); }},
        {"10-bit sample 403, 482, 801", {100, 120, 200, 0x1B},
         [](std::uint8_t* g) { SectorEncoder::putSample(g, {403, 482, 801}, 4); }},
        {"3-byte run of 5", {0, 0, 5}, [](std::uint8_t* g) { SectorEncoder::putRun(g, 5, 3, false); }},
        {"3-byte run of 6, old firmware", {0, 0, 5},
         [](std::uint8_t* g) { SectorEncoder::putRun(g, 6, 3, true); }},
        {"4-byte run of 7", {0, 0, 0, 7}, [](std::uint8_t* g) { SectorEncoder::putRun(g, 7, 4, false); }},
        {"10-bit magnetometer 1020, 6, 513", {1, 1, 128, 0x16},
         [](std::uint8_t* g) { SectorEncoder::putMag(g, {1020, 6, 513}, 4); }},
        {"8-bit magnetometer 1019, 8, 512", {2, 1, 128},
         [](std::uint8_t* g) { SectorEncoder::putMag(g, {1019, 8, 512}, 3); }},
    };
    for (const Case& c : cases) {
        // The length of the expected bytes sets the group size. The fill of 0xEE makes a byte the
        // writer left untouched show up in the comparison.
        Bytes group(c.expected.size(), 0xEE);
        c.write(group.data());
        EXPECT_EQ(group, c.expected) << c.what;
    }
}

TEST(SectorGroupLayout, MagnetometerGroupsReadBackToTheirCodes)
{
    // 7 to 10 share one inverted byte, 254, and differ only in the low bits: 1023 - 4 * 254 is 7,
    // plus 0 to 3. The y values 8 to 11 do the same for the axis that is not inverted.
    for (std::uint16_t x : {7, 8, 9, 10, 511, 512, 1013, 1016})
        for (std::uint16_t y : {8, 9, 10, 11, 1016}) {
            std::uint8_t g[4];
            SectorEncoder::putMag(g, {x, y, 513}, 4);
            EXPECT_EQ(readMag(g, 4), (Triplet{x, y, 513})) << x << ", " << y;
        }
}

// --- sectors from scripted signals ------------------------------------------------------

GeneratedSignal signalOf(SignalScript script, std::uint8_t bits, bool magnetometer = false,
                         double rangeG = 2.0)
{
    SignalFormat f;
    // At 20 Hz one sample lasts 0.05 seconds; the durations in the tests below are chosen by this.
    f.rateHz = 20;
    f.bits = bits;
    f.rangeG = rangeG;
    f.magnetometer = magnetometer;
    return GeneratedSignal(std::move(script), 7, f);
}

// The default format. The tests below rely on it having three-byte groups and a payload of 252
// bytes.
SectorFormat plain8() { return SectorFormat{}; }

// 248 bytes in groups of four are 62 groups, or 31 pairs of a sample and its field.
SectorFormat interleaved10()
{
    SectorFormat f;
    f.payloadBytes = 248;
    f.bytesPerSample = 4;
    f.interleavedMagnetometer = true;
    return f;
}

// Moving samples are kept once made, up to a bound; kept or made again, a sample is the same,
// and a still stretch ends where its segment does.
TEST(GeneratedSignalSamples, KeptOrMadeAgainASampleIsTheSame)
{
    SignalFormat format;
    format.rateHz = 100;
    format.bits = 10;
    format.magnetometer = true;
    SignalScript kept;
    // 100, 30 and 20 seconds at 100 Hz: samples 0 to 9'999 move, 10'000 to 12'999 are still, and
    // 13'000 to 14'999 move again.
    kept.move(100, Posture::Upright).still(30, Posture::Sitting).move(20, Posture::Standing);
    SignalScript madeAgain = kept;
    // Long enough that its moving samples are made whenever they are asked for.
    madeAgain.move(double(GeneratedSignal::kMostMovingSamplesKept) / format.rateHz, Posture::LyingBack);
    // The seed is the same and the second script only continues the first, so the samples of the
    // first signal must all be equal.
    const GeneratedSignal a(kept, 9, format), b(madeAgain, 9, format);
    for (std::uint32_t i = 0; i < a.sampleCount(); ++i) {
        ASSERT_EQ(a.accel(i), b.accel(i)) << i;
        ASSERT_EQ(a.mag(i), b.mag(i)) << i;
    }
    const std::span<const Triplet> samples = a.keptMovingFrom(5);
    // The span runs from the given sample to the end of its moving segment and does not reach into
    // the still one.
    ASSERT_EQ(samples.size(), 10'000u - 5);
    EXPECT_EQ(samples.front(), b.accel(5));
    EXPECT_EQ(samples.back(), b.accel(9'999));
    EXPECT_TRUE(a.keptMovingFrom(10'000).empty()) << "still";
    EXPECT_TRUE(b.keptMovingFrom(5).empty()) << "too many moving samples to keep";
    // The result is one past the last sample of the stretch. A moving sample stands alone, so it
    // gives its own number plus one.
    EXPECT_EQ(a.stillUntil(0), 1u);
    EXPECT_EQ(a.stillUntil(10'000), 13'000u);
    EXPECT_EQ(a.stillUntil(12'999), 13'000u);
    EXPECT_EQ(a.stillUntil(13'000), 13'001u);
}

TEST(SectorEncoding, ARepeatedSampleIsStoredOnceAndFollowedByItsRunMarker)
{
    // Six samples lying on the back (one sample and 5 repetitions), then one standing.
    const GeneratedSignal signal = signalOf(SignalScript().still(0.30, Posture::LyingBack)
                                                .still(0.05, Posture::Standing), 8);
    const RecordingMemory memory(signal, plain8());
    const auto sector = memory.sector(0);
    // Group by group: the lying sample, a marker for its 5 repetitions, and the standing sample.
    // The marker does not count the sample itself.
    EXPECT_EQ(Bytes(sector.begin(), sector.begin() + 9),
              (Bytes{128, 128, 192, 0, 0, 5, 128, 64, 128}));
    // Nothing follows the last sample: the rest of the payload is erased memory.
    EXPECT_TRUE(std::all_of(sector.begin() + 9, sector.begin() + 252, [](std::uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(memory.sectorCount(), 1u);
}

TEST(SectorEncoding, RunsLongerThan255AreSplitWithAFullFirstMarker)
{
    // 1 + 300 samples: markers 255 and 45; a first count of 253 or more is not read as damage.
    const GeneratedSignal signal = signalOf(SignalScript().still(15.05, Posture::LyingBack)
                                                .still(0.05, Posture::Standing), 8);
    // The RecordingMemory is gone after this statement, so the test relies on sector() returning
    // the bytes themselves and not a view of them.
    const auto sector = RecordingMemory(signal, plain8()).sector(0);
    EXPECT_EQ(Bytes(sector.begin(), sector.begin() + 12),
              (Bytes{128, 128, 192, 0, 0, 255, 0, 0, 45, 128, 64, 128}));
}

TEST(SectorEncoding, InterleavedRunMarkerIsFollowedByTheNextSampleItsFieldAndAFiller)
{
    // 12.55 seconds are 251 samples, one stored and 250 repeated, so the standing sample is number
    // 251.
    const GeneratedSignal signal = signalOf(SignalScript().still(12.55, Posture::LyingBack)
                                                .still(0.05, Posture::Standing), 10, true, 4.0);
    const auto sector = RecordingMemory(signal, interleaved10()).sector(0);
    std::uint8_t a[4], ma[4], b[4], mb[4];
    SectorEncoder::putSample(a, signal.accel(0), 4);
    SectorEncoder::putMag(ma, signal.mag(0), 4);
    SectorEncoder::putSample(b, signal.accel(251), 4);
    SectorEncoder::putMag(mb, signal.mag(251), 4);
    Bytes expected;
    for (const std::uint8_t* g : {a, ma})
        expected.insert(expected.end(), g, g + 4);
    expected.insert(expected.end(), {0, 0, 0, 250});
    for (const std::uint8_t* g : {b, mb})
        expected.insert(expected.end(), g, g + 4);
    // With the filler there are six groups, 24 bytes, so the next pair starts on a multiple of
    // eight again.
    expected.insert(expected.end(), {0, 0, 0, 0});
    EXPECT_EQ(Bytes(sector.begin(), sector.begin() + 24), expected);
}

struct FormatCase {
    const char* name;
    SectorFormat format;
    std::uint8_t bits;
    bool fullCountApplies;  // the host's per-sector count holds for this layout
};

// Sets only what shapes the groups; temperature, magnetometer and barometer fields keep their
// defaults until a test turns them on.
SectorFormat formatOf(std::size_t payload, std::size_t bps, bool interleaved, bool plusOne = false)
{
    SectorFormat f;
    f.payloadBytes = payload;
    f.bytesPerSample = bps;
    f.interleavedMagnetometer = interleaved;
    f.runCountPlusOne = plusOne;
    return f;
}

// The count does not hold for two rows. Old firmware stores one less per run, and three-byte
// interleaved pairs are 6 bytes long where the count steps by 8.
const FormatCase kFormats[] = {
    {"Plain8", formatOf(252, 3, false), 8, true},
    {"Plain8OldFirmware", formatOf(252, 3, false, true), 8, false},
    {"Plain10", formatOf(248, 4, false), 10, true},
    {"Extended10", formatOf(240, 4, false), 10, true},
    {"Extended8", formatOf(240, 3, false), 8, true},
    {"Interleaved10", formatOf(248, 4, true), 10, true},
    {"InterleavedExtended10", formatOf(240, 4, true), 10, true},
    {"Interleaved8", formatOf(252, 3, true), 8, false},
};

class SectorRoundTrip : public ::testing::TestWithParam<FormatCase> {};

TEST_P(SectorRoundTrip, EverySectorReadsBackToTheGeneratedSamples)
{
    const FormatCase& c = GetParam();
    SignalFormat sf;
    sf.rateHz = 20;
    sf.bits = c.bits;
    sf.rangeG = 4.0;
    sf.magnetometer = c.format.interleavedMagnetometer;
    // Three-byte groups have no room for the low two bits, so the signal must produce only field
    // values that survive without them, or the exact comparison at the end would fail.
    sf.coarseMagnetometer = c.format.interleavedMagnetometer && c.format.bytesPerSample == 3;
    // Short stills (runs of every length up to a few hundred) between movements.
    SignalScript script = SignalScript::dayLike(11, 1200);
    // The stills last 3, 280 and 2 samples; the 280 need a split run. The script ends on a
    // movement because readSector writes out the repeated fields only when another magnetometer
    // group follows.
    script.still(0.15, Posture::Sitting).move(2, Posture::Standing).still(14, Posture::LyingSide)
        .move(1, Posture::Sitting).still(0.1, Posture::LyingBack).move(0.5, Posture::LyingBack);
    const GeneratedSignal signal(script, 3, sf);
    const RecordingMemory memory(signal, c.format);

    ReadBack read;
    for (std::uint32_t s = 0; s < memory.sectorCount(); ++s) {
        const auto sector = memory.sector(s);
        // out keeps growing over the sectors, so the samples of this one are the difference to the
        // size before it.
        const std::size_t before = read.accel.size();
        read.damaged.clear();
        readSector(sector.data(), c.format.groups(), c.format, read);
        // Only the erased tail of the last sector may read as damage: the host cuts it off.
        for (std::size_t k : read.damaged) {
            const auto from = sector.begin() + std::ptrdiff_t(k * c.format.bytesPerSample);
            ASSERT_TRUE(s + 1 == memory.sectorCount() &&
                        std::all_of(from, sector.begin() + std::ptrdiff_t(c.format.payloadBytes),
                                    [](std::uint8_t b) { return b == 0xFF; }))
                << "sector " << s << " group " << k;
        }
        EXPECT_EQ(read.accel.size() - before, memory.sampleCountOf(s)) << "sector " << s;
        // The last sector is left out because each erased group in its tail would count as one
        // sample.
        if (c.fullCountApplies && s + 1 < memory.sectorCount()) {
            EXPECT_EQ(hostSampleCount(sector.data(), c.format), memory.sampleCountOf(s)) << "sector " << s;
        }
    }
    // The length is settled first, so that the comparison of the contents below is made on lists
    // of equal size.
    ASSERT_EQ(read.accel.size(), signal.sampleCount());
    EXPECT_EQ(read.accel, signal.accelSamples(0, signal.sampleCount()));
    if (c.format.interleavedMagnetometer) {
        EXPECT_EQ(read.mag, signal.magSamples(0, signal.sampleCount()));
    }
    // With one group per sample, at least this many sectors would be needed, so fewer shows that
    // runs were used.
    EXPECT_LT(memory.sectorCount(), signal.sampleCount() / c.format.groups()) << "runs compress stills";
}

INSTANTIATE_TEST_SUITE_P(Formats, SectorRoundTrip, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

// --- sector records ---------------------------------------------------------------------

std::uint32_t bigEndian24(const std::uint8_t* p) { return (p[0] << 16) | (p[1] << 8) | p[2]; }
// The cast to 16 bits brings back the sign: FF FE is 65534 as an int and becomes -2.
std::int16_t bigEndian16(const std::uint8_t* p) { return std::int16_t((p[0] << 8) | p[1]); }

TEST(SectorRecord, CounterCountsThe64SampleBlocksUpToTheSectorsEnd)
{
    const GeneratedSignal signal = signalOf(SignalScript().move(60, Posture::Standing), 8);
    const RecordingMemory memory(signal, plain8());
    std::uint32_t samples = 0;
    for (std::uint32_t s = 0; s < memory.sectorCount(); ++s) {
        samples += memory.sampleCountOf(s);
        const auto sector = memory.sector(s);
        // The count runs from the start of the recording to the end of this sector, and the
        // remainder is carried on, not dropped at each sector. If the first two sectors held 84
        // samples each, they would show 84 / 64 = 1 and 168 / 64 = 2.
        EXPECT_EQ(bigEndian24(&sector[252]), samples / 64) << "sector " << s;
        EXPECT_EQ(sector[255], memory.sensors(s).battery);
    }
    EXPECT_EQ(samples, 1200u);
}

TEST(SectorRecord, ExtendedPayloadCarriesTemperatureMagnetometerAndBarometer)
{
    SectorFormat f = formatOf(240, 4, false);
    f.magnetometerAndBarometer = true;
    f.temperature = SectorFormat::Temperature::Bytes241And242;
    const RecordingMemory memory(signalOf(SignalScript().move(30, Posture::Sitting), 10), f);
    for (std::uint32_t s : {0u, 3u}) {
        const auto sector = memory.sector(s);
        const SectorSensors v = memory.sensors(s);
        // The temperature is low byte first, while the magnetometer and barometer values behind it
        // are high byte first.
        EXPECT_EQ(sector[242] * 256 + sector[241], v.temperature);
        EXPECT_EQ(bigEndian16(&sector[243]), v.magX);
        EXPECT_EQ(bigEndian16(&sector[245]), v.magY);
        EXPECT_EQ(bigEndian16(&sector[247]), v.magZ);
        EXPECT_EQ(bigEndian16(&sector[249]), v.barometerInteger);
        EXPECT_EQ(std::int8_t(sector[251]), v.barometerFraction);
        EXPECT_EQ(sector[255], v.battery);
        // The comparisons above would also pass if reading and sector were both zero, so this
        // checks that there is a real value.
        EXPECT_GT(v.temperature, 350);
    }
}

TEST(SectorRecord, TemperatureBehindA248BytePayloadIsLowByteFirst)
{
    SectorFormat f = formatOf(248, 4, false);
    f.temperature = SectorFormat::Temperature::Bytes250And251;
    const RecordingMemory memory(signalOf(SignalScript().move(10, Posture::Sitting), 10), f);
    // Sector 1 and not 0, so that the reading has to be the one belonging to the sector asked for.
    const auto sector = memory.sector(1);
    EXPECT_EQ(sector[251] * 256 + sector[250], memory.sensors(1).temperature);
}

TEST(SectorRecord, AlternatingLoggersCarryTheTemperatureInEverySecondSector)
{
    SectorFormat f = plain8();
    f.alternatingBatteryTemperature = true;
    const RecordingMemory memory(signalOf(SignalScript().move(30, Posture::Sitting), 8), f);
    ASSERT_GE(memory.sectorCount(), 4u);
    for (std::uint32_t s = 0; s < 4; ++s) {
        const SectorSensors v = memory.sensors(s);
        // Byte 255 holds the battery in even sectors and the temperature in odd ones, starting
        // with the battery in sector 0.
        EXPECT_EQ(memory.sector(s)[255], s % 2 == 0 ? v.battery : v.temperatureByte) << s;
    }
}

TEST(SectorRecord, SectorsPastTheRecordingAreErased)
{
    const RecordingMemory memory(signalOf(SignalScript().move(5, Posture::Sitting), 8), plain8());
    // sectorCount() is the first number past the recording. Reading there must give a whole sector
    // of 0xFF, record included, and not fail.
    const auto sector = memory.sector(memory.sectorCount());
    EXPECT_TRUE(std::all_of(sector.begin(), sector.end(), [](std::uint8_t b) { return b == 0xFF; }));
}

}  // namespace
}  // namespace kiv::emulator
