/*
 * Feeds hand-made and generated recordings to DatxDataSection_Accelerometer and compares what
 * comes out with what went in. Bytes pass from sectors to run-compressed chunks and on to one
 * column per axis, and the tests check the counts and samples at each stage. They enter through
 * readSection(), through a sector list handed over with adoptSectorList(), or through a whole file
 * written and parsed by DatxFileParser. Other tests bound the heap use, poll the progress from a
 * second thread, extract ranges, damage a sector and decode arbitrary bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <sstream>
#include <thread>

#include "core/parse/DatxDataSection_Accelerometer.h"
#include "core/parse/DatxFileParser.h"
#include "core/parse/DatxHeader.h"
#include "core/parse/DatxSensorData.h"
#include "tests/core/parse/AccelSectorBytes.h"
#include "tests/core/parse/HeapPeakMeter.h"

namespace kiv {
namespace {

using test::R;
using test::S;
using Bytes = std::vector<std::uint8_t>;
using Values = std::vector<std::uint16_t>;

// The header fields that tell one recorder from another in these tests. The resolution decides the
// group size: three bytes a sample at 8 bits, four at 10 bits.
struct Logger {
    const char* name;
    int deviceType;
    int deviceCode;
    int firmware;
    int bits;
};
const Logger kMicro{"Micro", 7, 15, 500, 8};
const Logger kMK4{"MK4", 4, 16, 700, 10};
// Firmware 960 is where the round-trip test expects magnetometer groups between the accelerometer
// groups.
const Logger kMK4Plus{"MK4Plus", 9, 18, 960, 10};

// Describes a three-axis recording at 2 g. Tests of the one-axis format set dataLayout to 1
// afterwards, and sampleCount stays at its default unless a test sets it.
DatxHeader headerFor(const Logger& logger, int rate = 20)
{
    DatxHeader h;
    h.deviceType = logger.deviceType;
    h.deviceCode = logger.deviceCode;
    h.firmwareVersion = logger.firmware;
    h.bitResolution = logger.bits;
    h.sampleRate = rate;
    h.rangeCode = 0;
    h.dataLayout = 3;
    h.startDateTime = DateTime(2026, 3, 2, 8, 0, 0);
    return h;
}

// Reads `data` (and "tail" plus a 7-byte trailer record per sector) as a file would be read.
bool readSection(DatxDataSection_Accelerometer& section, DatxHeader& header, DatxSensorData& sensors,
                 const Bytes& data, bool tail = true, std::size_t records = 0)
{
    // The header block is only zeros, because the section takes its settings from the DatxHeader
    // object; the block is there to put the data at its real offset.
    std::string file(DatxHeader::kBlockLength, '\0');
    file.append(data.begin(), data.end());
    if (tail)
        file += "tail";
    // Each record differs only in its third byte, the low byte of its index.
    for (std::size_t i = 0; i < records; ++i)
        file += std::string{0, 0, static_cast<char>(i), 0, 0, 0, 100};
    std::istringstream in(file);
    in.seekg(DatxHeader::kBlockLength);
    // The length passed is that of the whole file, header block included, while the stream already
    // stands behind the header.
    return section.read(in, static_cast<std::uint32_t>(file.size()), header, sensors);
}

// Needs a section with three columns of equal length: the first one sets the count and the other
// two are indexed without a check.
std::vector<AccelSample> columnsOf(const DatxDataSection_Accelerometer& section)
{
    std::vector<AccelSample> out;
    for (std::size_t i = 0; i < section.channels[0].size(); ++i)
        out.push_back({section.channels[0][i], section.channels[1][i], section.channels[2][i]});
    return out;
}

TEST(DatxDataSection_Accelerometer, SettingsFromTheHeader)
{
    struct Case {
        int rangeCode, rate, bits, firmware;
        bool extended;
        std::uint32_t rangeG, sampleRate, payload;
        bool plusOne, interleaved;
    };
    // Range code -1 falls back to 8 g and rate 0 to 20 Hz. The payloads are whole groups: 252
    // bytes are 84 groups of three, 248 are 62 groups of four, and the extended layout holds 60
    // groups in 240 bytes.
    const std::vector<Case> cases = {
        {-1, 0, 8, 500, false, 8, 20, 252, false, false},
        {0, 50, 10, 217, false, 2, 50, 248, true, false},
        {1, 25, 10, 960, true, 4, 25, 240, false, true},
        {2, 100, 8, 218, false, 8, 100, 252, false, false},
    };
    for (const auto& c : cases) {
        DatxHeader h;
        h.rangeCode = c.rangeCode;
        h.sampleRate = c.rate;
        h.bitResolution = c.bits;
        h.firmwareVersion = c.firmware;
        h.extendedPayload = c.extended;
        h.compression = 7;
        h.dataLayout = 3;
        AccelSectionSettings previous;
        // The header says nothing about this flag, so it must be carried over from the previous
        // settings instead of falling back to its default.
        previous.threeByteSamples = true;
        const auto s = DatxDataSection_Accelerometer::settingsFromHeader(h, previous);
        EXPECT_EQ(s.rangeG, c.rangeG) << c.rangeCode;
        EXPECT_EQ(s.sampleRate, c.sampleRate) << c.rate;
        EXPECT_EQ(s.dataBytesPerSector, c.payload);
        EXPECT_EQ(s.runCountPlusOne, c.plusOne);
        EXPECT_EQ(s.interleavedMagnetometer, c.interleaved);
        EXPECT_EQ(s.bitsPerAxis, c.bits);
        EXPECT_EQ(s.compressionCode, 7u);
        EXPECT_TRUE(s.threeByteSamples);
    }
}

TEST(DatxDataSection_Accelerometer, NothingAfterTheHeaderIsInvalid)
{
    DatxDataSection_Accelerometer section;
    DatxHeader header = headerFor(kMicro);
    DatxSensorData sensors;
    std::istringstream in(std::string(DatxHeader::kBlockLength, '\0'));
    in.seekg(DatxHeader::kBlockLength);
    EXPECT_FALSE(section.read(in, DatxHeader::kBlockLength, header, sensors));
}

TEST(DatxDataSection_Accelerometer, OneAxisPassExpandsZeroCountPairs)
{
    struct Case {
        Bytes bytes;
        std::uint32_t headerCount;
        Values column;
    };
    // A zero byte and a count repeat the sample before them: 5, 0, 3, 7 gives one 5, three more
    // and a 7. With a header count of 2 the run is still written whole, and the 7 is then left
    // out. A run at the very start has no sample before it and repeats 0. In the fifth row 1 + 255
    // samples already pass 100, so the second pair is not expanded.
    const std::vector<Case> cases = {
        {{5, 0, 3, 7}, 5, {5, 5, 5, 5, 7}},
        {{5, 0, 3, 7}, 2, {5, 5, 5, 5}},  // a run may reach past the header's count
        {{9, 0}, 3, {9}},                 // a zero byte without a count writes nothing
        {{0, 4, 6}, 5, {0, 0, 0, 0, 6}},
        {{8, 0, 255, 0, 255}, 100, Values(256, 8)},  // stops once the count is reached
        {{5, 0, 3, 7}, 0, {5, 5, 5, 5, 7}},  // no count (start unknown): all the bytes hold
    };
    for (const auto& c : cases) {
        DatxDataSection_Accelerometer section;
        DatxHeader header = headerFor(kMicro);
        header.dataLayout = 1;
        header.sampleCount = c.headerCount;
        DatxSensorData sensors;
        // Read without a tail, so that the column and rawData can only come from the bytes of the
        // case.
        ASSERT_TRUE(readSection(section, header, sensors, c.bytes, false));
        ASSERT_EQ(section.channels.size(), 1u);
        EXPECT_EQ(section.channels[0], c.column);
        EXPECT_TRUE(sensors.ledFlashCounter.empty());
        EXPECT_EQ(section.rawData, c.bytes);
    }
}

TEST(DatxDataSection_Accelerometer, OneAxisColumnIsNotSizedByAnImplausibleHeaderCount)
{
    DatxDataSection_Accelerometer section;
    DatxHeader header = headerFor(kMicro, 1);
    header.dataLayout = 1;
    header.sampleCount = 0xFFFFFFFF;
    DatxSensorData sensors;
    // The samples are 1, 2 and 255 repeats of 2, which makes 257. A column reserved for the
    // header's count would ask for about 8 GB.
    ASSERT_TRUE(readSection(section, header, sensors, {1, 2, 0, 255}, false));
    EXPECT_EQ(section.channels[0].size(), 257u);
}

TEST(DatxDataSection_Accelerometer, ShortOneAxisFileCostsMemoryByItsBytesNotItsHeaderCount)
{
    if (!test::HeapPeakMeter::kAvailable)
        GTEST_SKIP() << "heap peaks are measured in sanitizer builds only";
    // 4 KB of plain samples whose header claims 30 days at 100 Hz.
    constexpr std::size_t kBytes = 4096;
    constexpr std::uint32_t kThirtyDaysAt100Hz = 30u * 86400u * 100u;
    Bytes data(kBytes);
    for (std::size_t i = 0; i < kBytes; ++i)
        data[i] = static_cast<std::uint8_t>(1 + i % 250);
    DatxDataSection_Accelerometer section;
    DatxHeader header = headerFor(kMicro, 100);
    header.dataLayout = 1;
    header.sampleCount = kThirtyDaysAt100Hz;
    DatxSensorData sensors;
    test::HeapPeakMeter meter;
    ASSERT_TRUE(readSection(section, header, sensors, data, false));
    EXPECT_EQ(section.channels[0], Values(data.begin(), data.end()));
    // Capacity is compared too, because a column that is reserved too large and then filled would
    // have the right size and still hold the memory.
    EXPECT_EQ(section.channels[0].capacity(), kBytes);
    // The column itself is 8 KB; sectors and chunks take a few times the input on top, where
    // sizing the column from the header count cost over 1 MB.
    EXPECT_LT(meter.peakBytes(), 16 * kBytes);
}

// Each decoded sample is held in the chunks and the columns; the sectors keep only what is
// known of them beside the file's bytes. Peaks against the decoded samples (three 16-bit
// codes each): at most 2x for a day of postures and movement, 3x for movement throughout.
TEST(DatxDataSection_Accelerometer, ReadHoldsEachDecodedSampleOnceBesideItsChunks)
{
    if (!test::HeapPeakMeter::kAvailable)
        GTEST_SKIP() << "heap peaks are measured in sanitizer builds only";
    struct Case {
        const char* name;
        Logger logger;
        std::size_t still;
        std::size_t moving;
        double bound;
    };
    // A moving stretch of 1,000,000 samples is longer than the whole signal, so those two rows
    // have practically no runs to save memory with.
    const std::vector<Case> cases = {
        {"8-bit postures", kMicro, 2400, 1200, 2.0},
        {"10-bit postures", kMK4, 2400, 1200, 2.0},
        {"8-bit movement throughout", kMicro, 1, 1000000, 3.0},
        {"10-bit movement throughout", kMK4, 1, 1000000, 3.0},
    };
    // Two hours at 20 Hz are 144,000 samples, or 864,000 bytes decoded, so a bound of 2.0 allows
    // 1,728,000 bytes.
    constexpr std::size_t kSamples = 2 * 3600 * 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool tenBit = c.logger.bits == 10;
        const Bytes data = test::slotBytes(test::loggerSlots(test::postureSignal(kSamples, c.still, c.moving, tenBit)), tenBit);
        // The file is put together here and not by readSection(), whose copies of the data would
        // be made while the meter runs.
        std::string file(DatxHeader::kBlockLength, '\0');
        file.append(data.begin(), data.end());
        file += "tail";
        std::istringstream in(file);
        in.seekg(DatxHeader::kBlockLength);
        DatxDataSection_Accelerometer section;
        DatxHeader header = headerFor(c.logger);
        DatxSensorData sensors;
        test::HeapPeakMeter meter;
        ASSERT_TRUE(section.read(in, static_cast<std::uint32_t>(file.size()), header, sensors));
        ASSERT_EQ(section.channels[0].size(), kSamples);
        const double decoded = 3.0 * sizeof(std::uint16_t) * kSamples;
        EXPECT_LE(static_cast<double>(meter.peakBytes()) / decoded, c.bound);
    }
}

// The progress a window polls while a file is read only rises and never passes the whole.
TEST(DatxDataSection_Accelerometer, ProgressOnlyRisesToTheWhole)
{
    const Bytes data = test::slotBytes(test::loggerSlots(test::postureSignal(500000, 600, 900, false)), false);
    DatxDataSection_Accelerometer section;
    DatxHeader header = headerFor(kMicro);
    DatxSensorData sensors;
    std::atomic<bool> reading{true};
    std::vector<double> seen;
    // While the read goes on, `seen` belongs to this thread alone; the test touches it again only
    // after join(). getProgress() is the one call made on the section from both sides of the read.
    std::thread poller([&] {
        while (reading.load())
            seen.push_back(section.getProgress());
    });
    const bool ok = readSection(section, header, sensors, data);
    reading.store(false);
    // The join comes before the first ASSERT, since an early return with a joinable thread would
    // end the whole test program.
    poller.join();
    ASSERT_TRUE(ok);
    // One reading after the end makes sure that `seen` is not empty, even if the poller never got
    // a turn, and that the last value is the finished one.
    seen.push_back(section.getProgress());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_LE(*std::max_element(seen.begin(), seen.end()), 1.0);
    EXPECT_DOUBLE_EQ(seen.back(), 1.0);
}

TEST(DatxDataSection_Accelerometer, ThreeAxisColumnsFollowTheSectorsAndTrailerBits)
{
    const auto signal = test::postureSignal(5000, 400, 90, false);
    const Bytes data = test::slotBytes(test::loggerSlots(signal), false);
    // Rounded up, as the last sector may be partly filled: 253 bytes need two sectors. One trailer
    // record is then added for each.
    const std::size_t sectors = (data.size() + 251) / 252;
    DatxDataSection_Accelerometer section;
    DatxHeader header = headerFor(kMicro);
    DatxSensorData sensors;
    ASSERT_TRUE(readSection(section, header, sensors, data, true, sectors));
    EXPECT_EQ(sensors.ledFlashCounter.size(), sectors);
    EXPECT_EQ(section.rawData, data);
    EXPECT_EQ(section.sectorList.totalSamples, signal.size());
    EXPECT_EQ(section.chunkList.totalSamples, signal.size());
    EXPECT_EQ(columnsOf(section), signal);
    EXPECT_DOUBLE_EQ(section.getProgress(), 1.0);

    // reset() must clear every stage, or a second read into the same section could mix two
    // recordings.
    section.reset();
    EXPECT_TRUE(section.channels.empty());
    EXPECT_TRUE(section.sectorList.sectors.empty());
    EXPECT_TRUE(section.chunkList.chunks.empty());
    EXPECT_TRUE(section.rawData.empty());
}

TEST(DatxDataSection_Accelerometer, LongRecordingsGetNoColumns)
{
    // At 1 Hz, sectors of full run markers: 30 days or more leave the columns empty.
    for (const auto& [sectorCount, columns] : {std::pair{120, true}, std::pair{130, false}}) {
        std::vector<test::Slot> slots{S(100, 110, 120)};
        // A sector holds 84 slots of three bytes. 120 sectors give 1 + 255 * 10,079 = 2,570,146
        // samples, just under the 2,592,000 seconds of 30 days; 130 sectors give 2,784,346 and
        // pass the limit.
        slots.resize(84 * static_cast<std::size_t>(sectorCount), R(255));
        DatxDataSection_Accelerometer section;
        DatxHeader header = headerFor(kMicro, 1);
        DatxSensorData sensors;
        ASSERT_TRUE(readSection(section, header, sensors, test::slotBytes(slots, false)));
        const std::uint32_t total = 1 + 255 * (84 * sectorCount - 1);
        EXPECT_EQ(section.sectorList.totalSamples, total);
        EXPECT_EQ(section.chunkList.totalSamples, total);
        // The recording is one sample repeated to the end, so a single chunk holds it whatever its
        // length.
        EXPECT_EQ(section.chunkList.chunks.size(), 1u);
        ASSERT_EQ(section.channels.size(), 3u);
        // The three columns exist in both cases; past the limit they are empty, so code that uses
        // them must look at their size and not only at their number.
        EXPECT_EQ(section.channels[2].size(), columns ? total : 0u) << sectorCount;
    }
}

// Returns all that extractRange() writes, including the closing "tail". Both ends of the range are
// inclusive.
Bytes extract(DatxDataSection_Accelerometer& section, std::uint64_t first, std::uint64_t last)
{
    std::ostringstream out;
    section.extractRange(out, first, last);
    const std::string s = out.str();
    return Bytes(s.begin(), s.end());
}

TEST(DatxDataSection_Accelerometer, ExtractRangeWritesTheSectorFormat)
{
    struct Case {
        const char* name;
        bool tenBit;
        std::vector<test::Slot> slots;
        std::uint64_t first, last;
        Bytes expected;
    };
    // Sample and run of 254 make 255 samples. A written marker repeats at most 253 times, so the
    // output is a sample, 253 repeats and the sample once more. At 10 bits only the upper eight
    // bits are written: 513 = 4 * 128 + 1 becomes 128 with a zero fourth byte. A range that starts
    // inside a run begins with the repeated sample itself, as a marker needs one before it.
    const std::vector<Case> cases = {
        {"a run of 254 repeats is two groups", false, {S(128, 128, 192), R(254)}, 0, 254,
         {128, 128, 192, 0, 0, 253, 128, 128, 192, 't', 'a', 'i', 'l'}},
        {"ten-bit keeps the high bits", true, {S(513, 514, 770), R(254)}, 0, 254,
         {128, 128, 192, 0, 0, 0, 0, 253, 128, 128, 192, 0, 't', 'a', 'i', 'l'}},
        {"part of a run", false, {S(128, 128, 192), R(254)}, 100, 102, {128, 128, 192, 0, 0, 2, 't', 'a', 'i', 'l'}},
        {"samples one by one", false, {S(60, 70, 80), S(61, 71, 81), S(62, 72, 82)}, 1, 2,
         {61, 71, 81, 62, 72, 82, 't', 'a', 'i', 'l'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AccelSectionSettings settings;
        // The resolution must agree with the one used for slotBytes(), as it decides both how the
        // bytes are split and how the range is written.
        settings.bitsPerAxis = c.tenBit ? 10 : 8;
        AccelSectorList list;
        const Bytes bytes = test::slotBytes(c.slots, c.tenBit);
        list.loadSectorsFromBytes(bytes, {}, {}, settings);
        DatxDataSection_Accelerometer section;
        section.adoptSectorList(std::move(list));
        EXPECT_EQ(extract(section, c.first, c.last), c.expected);
    }
}

TEST(DatxDataSection_Accelerometer, ExtractedRangeDecodesBackToTheSameSamples)
{
    const auto signal = test::postureSignal(20000, 700, 60, false);
    AccelSectorList list;
    const Bytes recorded = test::slotBytes(test::loggerSlots(signal), false);
    list.loadSectorsFromBytes(recorded, {}, {}, AccelSectionSettings{});
    DatxDataSection_Accelerometer section;
    section.adoptSectorList(std::move(list));
    ASSERT_EQ(columnsOf(section), signal);

    Bytes bytes = extract(section, 1234, 17000);
    ASSERT_GE(bytes.size(), 4u);
    // The four bytes of "tail" are cut off, since they would otherwise be decoded as sample data.
    bytes.resize(bytes.size() - 4);
    AccelSectorList again;
    again.loadSectorsFromBytes(bytes, {}, {}, AccelSectionSettings{});
    EXPECT_EQ(again.totalSamples, 17000u - 1234 + 1);
    EXPECT_EQ(again.flaggedSectors, 0u);

    // A reversed range and an end beyond the recording are both refused. 2^33 does not fit in 32
    // bits, so cutting the number down before the check would turn it into 0, a valid sample.
    EXPECT_THROW(extract(section, 5, 4), AccelDataChunkList::InvalidChunkRangeSelection);
    EXPECT_THROW(extract(section, 0, 1ull << 33), AccelDataChunkList::InvalidChunkRangeSelection);
}

TEST(DatxDataSection_Accelerometer, AdoptedSectorsAreChunkedAndExpanded)
{
    AccelSectorList list;
    const Bytes bytes = test::slotBytes({S(60, 70, 80), R(3), S(90, 91, 92)}, false);
    list.loadSectorsFromBytes(bytes, {}, {}, AccelSectionSettings{});
    DatxDataSection_Accelerometer section;
    section.adoptSectorList(std::move(list));
    // One sample, its three repeats and one more sample.
    EXPECT_EQ(section.chunkList.totalSamples, 5u);
    EXPECT_EQ(columnsOf(section), (std::vector<AccelSample>{{60, 70, 80}, {60, 70, 80}, {60, 70, 80},
                                                            {60, 70, 80}, {90, 91, 92}}));
    EXPECT_DOUBLE_EQ(section.getProgress(), 1.0);
}

// Magnetometer group bytes that decode to (x, y, z).
void putMag(Bytes& out, std::uint16_t x, std::uint16_t y, std::uint16_t z)
{
    // x is stored inverted and rounded up to a multiple of four, with the excess kept apart. For x
    // = 300 the inverted value is 723, b1 is 181 and xLow is 724 - 723 = 1, and 1023 - (4 * 181 -
    // 1) is 300 again. b1 fits in a byte for x from 3 to 1023; the test uses 300 to 699.
    const int inverted = 1023 - x;
    const int b1 = (inverted + 3) / 4;
    const int xLow = 4 * b1 - inverted;
    // The fourth byte collects the low bits: y in bits 0 and 1, the excess of x in bits 2 and 3, z
    // in bits 4 and 5. (300, 500, 600) becomes 125, 181, 150, 4.
    out.insert(out.end(), {static_cast<std::uint8_t>(y >> 2), static_cast<std::uint8_t>(b1),
                           static_cast<std::uint8_t>(z >> 2),
                           static_cast<std::uint8_t>((y & 3) | xLow << 2 | (z & 3) << 4)});
}

// Gives each logger a folder of its own to write a recording to and parse it from. The process id
// in the name keeps test programs that run at the same time apart, and the closing slash is part
// of the folder as the parser is given it.
class FileRoundTrip : public ::testing::TestWithParam<Logger> {
protected:
    void SetUp() override
    {
        folder = (std::filesystem::temp_directory_path() /
                  ("accel_" + std::string(GetParam().name) + "_" + std::to_string(::getpid())))
                     .string() +
                 "/";
        std::filesystem::create_directories(folder);
    }
    // GoogleTest calls this after a failed ASSERT as well, so the recording does not stay behind.
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::string folder;
};

TEST_P(FileRoundTrip, WrittenRecordingParsesBackSampleForSample)
{
    const Logger& logger = GetParam();
    const bool tenBit = logger.bits == 10;
    const bool interleaved = logger.firmware >= 960;
    const std::size_t payload = tenBit ? 248 : 252;
    std::vector<AccelSample> signal = test::postureSignal(30000, 1500, 200, tenBit);
    Bytes data;
    std::vector<AccelSample> mags;
    if (interleaved) {
        // Accelerometer and magnetometer groups alternate; runs are not exercised here.
        signal.resize(3000);
        for (std::size_t i = 0; i < signal.size(); ++i) {
            // Makes neighbours differ so that no run could be formed. The comparison sees the
            // sample before as already changed: x values 5, 5, 5 become 5, 6, 5. The changed
            // signal is also what the columns are compared with later.
            if (i > 0 && signal[i] == signal[i - 1])
                ++signal[i][0];
            test::putSlot10(data, {signal[i], 0});
            // x changes with each sample, and the three axes repeat after 400, 7 and 11 samples,
            // so swapped axes or a shifted group would show. All values stay below 1024.
            const AccelSample m{static_cast<std::uint16_t>(300 + i % 400), static_cast<std::uint16_t>(500 + i % 7),
                                static_cast<std::uint16_t>(600 + i % 11)};
            putMag(data, m[0], m[1], m[2]);
            mags.push_back(m);
        }
    } else {
        data = test::slotBytes(test::loggerSlots(signal), tenBit);
    }
    const std::size_t sectors = (data.size() + payload - 1) / payload;

    DatxFileParser writer;
    writer.getHeader() = headerFor(logger);
    // The index of the last sector, counted from 0, and not the number of sectors.
    writer.getHeader().stopSector = static_cast<std::uint32_t>(sectors - 1);
    writer.getDataSection().rawData = data;
    // One battery record and value per sector, which is what the reader's ledFlashCounter is
    // checked against below.
    for (std::size_t i = 0; i < sectors; ++i) {
        writer.getSensorData().addBatteryRecord(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i), true);
        writer.getSensorData().addBatteryValue(170);
    }
    ASSERT_TRUE(writer.writeDatxFile(folder, "recording"));

    DatxFileParser reader;
    reader.parseFile(folder, "recording", ".datx");
    ASSERT_EQ(reader.getStatus(), DATX_STATUS_OK) << reader.getStatusString();
    // Checked with ASSERT before the static_cast below, which does not test the type itself.
    ASSERT_EQ(reader.getDataSection().kind, DATX_SECTION_ACCELEROMETER);
    const auto& section = static_cast<const DatxDataSection_Accelerometer&>(reader.getDataSection());
    EXPECT_EQ(reader.getSensorData().ledFlashCounter.size(), sectors);
    EXPECT_EQ(section.sectorList.flaggedSectors, 0u);
    EXPECT_EQ(section.sectorList.totalSamples, signal.size());
    EXPECT_EQ(section.chunkList.totalSamples, signal.size());
    EXPECT_EQ(columnsOf(section), signal);
    EXPECT_EQ(section.rawData, data);
    if (interleaved) {
        ASSERT_EQ(section.magChunkList.chunks.size(), 1u);
        std::vector<AccelSample> decoded;
        // Magnetometer samples lie in the chunk as x, y, z in turn, so they are gathered in threes
        // to compare with `mags`.
        const auto& m = section.magChunkList.chunks[0]->samples;
        for (std::size_t i = 0; i + 2 < m.size(); i += 3)
            decoded.push_back({m[i], m[i + 1], m[i + 2]});
        EXPECT_EQ(decoded, mags);
    } else {
        EXPECT_TRUE(section.magChunkList.chunks.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Loggers, FileRoundTrip, ::testing::Values(kMicro, kMK4, kMK4Plus),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DatxDataSection_Accelerometer, DamagedSectorsAreBlankedAndTheReadGoesOn)
{
    // x changes from slot to slot, so three full sectors of 84 plain samples arise without any
    // run.
    std::vector<test::Slot> slots;
    for (int i = 0; i < 84 * 3; ++i)
        slots.push_back(S(static_cast<std::uint16_t>(60 + i % 100), 70, 80));
    Bytes data = test::slotBytes(slots, false);
    // Bytes 30 to 32 are sample 10 of that sector. With x and z zero and y still 70 it is neither
    // a sample without zeros nor a run marker, which starts with two zeros.
    data[252 + 30] = 0;  // a partial zero in the second sector
    data[252 + 32] = 0;
    DatxDataSection_Accelerometer section;
    DatxHeader header = headerFor(kMicro);
    DatxSensorData sensors;
    ASSERT_TRUE(readSection(section, header, sensors, data, true, 3));
    EXPECT_EQ(section.sectorList.flaggedSectors, 1u);
    EXPECT_EQ(section.sectorList.partialZeroSectors, 1u);
    EXPECT_FALSE(section.sectorList.sectors.info(1).valid);
    // The damaged sector keeps its 84 places, filled with code 1, so the third sector still starts
    // at index 168 with x = 60 + 68 = 128.
    ASSERT_EQ(section.channels[0].size(), 252u);
    EXPECT_EQ(section.channels[0][84], 1);
    EXPECT_EQ(section.channels[0][168], 60 + 168 % 100);
    EXPECT_TRUE(section.chunkList.chunks[0]->containsInvalidData);
}

}  // namespace
}  // namespace kiv

namespace kiv {
namespace {

TEST(DatxDataSection_Accelerometer, ArbitraryBytesDecodeWithinBoundsAndKeepTheirCounts)
{
    // Bytes drawn mostly from the values that mean something to the decoder: zeros (run
    // markers and damage), 254 and 255 (markers and erased memory), small counts.
    std::uint32_t seed = 2024;
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after a short period, so they are dropped;
        // otherwise the remainders taken below would follow a pattern.
        return seed >> 8;
    };
    const std::uint8_t special[] = {0, 0, 0, 1, 2, 3, 100, 128, 200, 252, 253, 254, 255, 255};
    const Logger loggers[] = {kMicro, kMK4, kMK4Plus, {"old", 7, 15, 100, 8}};
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        // At least one byte, since a section without data is invalid and read() would return
        // false.
        Bytes data(1 + next() % 3000);
        for (auto& b : data)
            b = next() % 3 == 0 ? static_cast<std::uint8_t>(next()) : special[next() % std::size(special)];
        const Logger& logger = loggers[round % 4];
        DatxHeader header = headerFor(logger);
        header.dataLayout = round % 9 == 0 ? 1 : 3;
        header.sampleCount = next() % 5000;
        DatxSensorData sensors;
        DatxDataSection_Accelerometer section;
        // Every second round has a tail, and the 0 to 19 trailer records bear no relation to the
        // number of sectors, so the read must also succeed when they disagree.
        ASSERT_TRUE(readSection(section, header, sensors, data, round % 2 == 0, next() % 20));
        std::uint64_t chunked = 0;
        for (const auto& c : section.chunkList.chunks)
            chunked += c->getSampleCount();
        EXPECT_EQ(chunked, section.sectorList.totalSamples);
        if (header.dataLayout == 3) {
            // Columns must exist here: at most 1000 slots of up to 255 samples stay far below 30
            // days at 20 Hz.
            EXPECT_EQ(section.channels[0].size(), section.sectorList.totalSamples);
        }
        // With no samples, totalSamples - 1 would wrap around to the largest unsigned value.
        if (section.chunkList.totalSamples > 0) {
            section.chunkList.selectSampleRange(0, section.chunkList.totalSamples - 1);
            Values x, y, z;
            section.chunkList.getChannels(x, y, z);
            EXPECT_EQ(x.size(), section.chunkList.totalSamples);
            std::ostringstream out;
            // The second half usually starts in the middle of a chunk or run. The output is not
            // compared; the range is valid, even 0 to 0 for a single sample, and must not throw.
            section.extractRange(out, section.chunkList.totalSamples / 2, section.chunkList.totalSamples - 1);
        }
    }
}

}  // namespace
}  // namespace kiv
