#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>

#include "base/Log.h"
#include "core/parse/CwaBlockReader.h"
#include "core/parse/DatxDataSection_Accelerometer.h"
#include "core/parse/DatxDataSection_Axivity.h"
#include "core/parse/DatxFileParser.h"
#include "core/parse/DatxHeader.h"
#include "core/parse/DatxSensorData.h"
#include "tests/core/parse/CwaFixtures.h"
#include "tests/core/parse/HeapPeakMeter.h"
#include "tests/core/parse/TempDir.h"

using namespace kiv;
using namespace kiv::test;
namespace fs = std::filesystem;

namespace {
// Every sample far from the one before, so that nothing is still.
std::uint32_t moving(std::size_t i)
{
    return cwaSample(static_cast<int>(i % 2) * 200 - 100, 64, 200);
}

std::uint32_t resting(std::size_t)
{
    return cwaSample(0, 0, 128);
}

std::vector<std::uint8_t> blockAt(int second, std::uint32_t (*word)(std::size_t) = moving, int millis = 0)
{
    CwaBlockFields s;
    s.time = cwaTime(2021, 5, 6, 7, 8, second);
    // A negative offset moves the block time later by whole samples at 100 Hz.
    s.offset = static_cast<std::int16_t>(-millis / 10);
    return cwaBlock(s, word);
}

// The recording of a real logger in the test data folder named by KIV_TESTDATA; a path that
// does not exist when that is not set.
fs::path realRecording()
{
    const char* root = std::getenv("KIV_TESTDATA");
    return root ? fs::path(root) / "cwa" / "ax3_testfile.cwa" : fs::path();
}

// The sample columns of a file the parser read as an accelerometer recording.
const auto& channelsOf(const DatxFileParser& parser)
{
    return static_cast<const DatxDataSection_Accelerometer&>(parser.getDataSection()).channels;
}

struct Decoded {
    bool ok = false;
    DatxHeader header;
    DatxDataSection_Axivity section;
};

// Reads the blocks that follow the header in `in`, a file of `length` bytes.
bool readBlocks(DatxDataSection_Axivity& section, DatxHeader& header, std::istream& in, std::size_t length,
                std::uint8_t headerRate = 0x4A)
{
    if (DatxDataSection_Axivity::decodeHeaderBlock(cwaHeader(headerRate), header) != 2)
        return false;
    in.seekg(1024);
    DatxSensorData sensor;
    return section.read(in, static_cast<std::uint32_t>(length), header, sensor);
}

void decode(Decoded& d, const std::vector<std::vector<std::uint8_t>>& blocks, std::uint8_t headerRate = 0x4A)
{
    const std::string bytes = joinBytes({cwaHeader(headerRate)}) + joinBytes(blocks);
    std::istringstream in(bytes);
    d.ok = readBlocks(d.section, d.header, in, bytes.size(), headerRate);
}

AccelSector onlySector(const Decoded& d)
{
    EXPECT_EQ(d.section.sectorList.sectors.size(), 1u);
    return d.section.sectorList.sectors.empty() ? AccelSector{} : *d.section.sectorList.sectors.begin();
}

}  // namespace

TEST(DatxDataSection_Axivity, DecodesBlocksIntoOneSector)
{
    Decoded d;
    decode(d, {blockAt(0), blockAt(1) /* 1.2 s nominal, stamped 1 s: whole seconds */});
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.header.startDateTime, DateTime(2021, 5, 6, 7, 8, 0));
    EXPECT_EQ(d.header.stopDateTime, DateTime(2021, 5, 6, 7, 8, 1));
    EXPECT_EQ(d.header.sampleRate, 100);
    EXPECT_EQ(d.header.rangeCode, 2);
    EXPECT_EQ(d.header.bitResolution, 10);
    EXPECT_EQ(d.header.dataLayout, 3);
    EXPECT_EQ(d.header.compression, 2);  // (1024 / 16) >> 5
    EXPECT_EQ(d.section.samplesPerBlock, 120u);
    EXPECT_EQ(d.section.nominalBlockMilliseconds, 1200);
    const AccelSector& sector = onlySector(d);
    // 1000 ms measured against 1200 nominal: 20 samples of drift, removed from block 0.
    EXPECT_EQ(sector.sampleCount, 240u - 20u);
    EXPECT_EQ(d.section.sectorList.totalSamples, sector.sampleCount);
    EXPECT_EQ(d.section.sectorList.settings.dataBytesPerSector, 360u);
    EXPECT_TRUE(d.section.sectorList.settings.threeByteSamples);
    EXPECT_EQ(d.section.sectorList.settings.rangeG, 8u);
    // The first sample: x = -100 -> (−100 + 1024) / 2.
    EXPECT_EQ(sector.samples[0], 462);
    EXPECT_EQ(sector.samples[1], 544);
    EXPECT_EQ(sector.samples[2], 612);
}

TEST(DatxDataSection_Axivity, DriftCorrectionFollowsTheBlockStamps)
{
    struct Case {
        int blockMillis;  // measured time of blocks 0 and 1
        int correction;   // per block
    };
    // Nominal 1200 ms: 1210 ms adds one sample, 1190 removes one; 1000 ms removes 20,
    // spread over the block.
    const Case cases[] = {{1200, 0}, {1210, 1}, {1190, -1}, {1230, 3}, {1000, -20}, {1400, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blockMillis);
        Decoded d;
        decode(d, {blockAt(0), blockAt(c.blockMillis / 1000, moving, c.blockMillis % 1000),
                   blockAt(2 * c.blockMillis / 1000, moving, 2 * c.blockMillis % 1000)});
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(onlySector(d).sampleCount, static_cast<std::uint32_t>(360 + 2 * c.correction));
    }
}

TEST(DatxDataSection_Axivity, StillPeriodsBecomeRuns)
{
    // Three seconds of rest between moving blocks: more than 2 s at 100 Hz.
    Decoded d;
    decode(d, {blockAt(0), blockAt(1, resting, 200), blockAt(2, resting, 400), blockAt(3, resting, 600),
               blockAt(4, moving, 800)});
    ASSERT_TRUE(d.ok);
    const AccelSector& sector = onlySector(d);
    EXPECT_FALSE(sector.runs.empty());
    EXPECT_EQ(sector.sampleCount, 600u);
    EXPECT_LT(sector.samples.size() / 3, 600u);
}

TEST(DatxDataSection_Axivity, StartAndStopSearch)
{
    kiv::log::ScopedObserver log;
    CwaBlockFields early;
    early.time = cwaTime(2018, 12, 31, 23, 59, 59);
    Decoded d;
    decode(d, {cwaBlock(early, moving), blockAt(1), blockAt(2)});
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.header.startDateTime, DateTime(2021, 5, 6, 7, 8, 1));
    EXPECT_EQ(d.header.stopDateTime, DateTime(2021, 5, 6, 7, 8, 2));
    EXPECT_FALSE(log.contains("Invalid AX3"));

    CwaBlockFields late;
    late.time = cwaTime(2035, 1, 1, 0, 0, 0);
    Decoded none;
    decode(none, {cwaBlock(late, moving), cwaBlock(late, moving)});
    EXPECT_FALSE(none.ok);
    EXPECT_TRUE(none.section.sectorList.sectors.empty());
    EXPECT_TRUE(log.contains(kiv::log::Level::WARNING, "Invalid AX3 start time"));
    EXPECT_TRUE(log.contains(kiv::log::Level::WARNING, "Invalid AX3 stop time"));
    EXPECT_EQ(none.header.startDateTime, DateTime());
    EXPECT_EQ(none.header.stopDateTime, DateTime());
    EXPECT_EQ(none.header.sampleCount, 0u);

    // A stop before the start becomes the start.
    log.clear();
    Decoded backwards;
    decode(backwards, {blockAt(30), blockAt(10)});
    EXPECT_TRUE(log.contains("Invalid AX3 stop time"));
    EXPECT_EQ(backwards.header.stopDateTime, backwards.header.startDateTime);
}

TEST(DatxDataSection_Axivity, HeaderMismatchesAreLoggedAndCorrected)
{
    kiv::log::ScopedObserver log;
    Decoded d;
    decode(d, {blockAt(0), blockAt(1)}, 0x89);  // header says 50 Hz and 4 g
    ASSERT_TRUE(d.ok);
    EXPECT_TRUE(log.contains(kiv::log::Level::WARNING, "Axivity header max g value doesn't match data"));
    EXPECT_TRUE(log.contains(kiv::log::Level::WARNING, "Axivity header sampling frequency doesn't match data"));
    EXPECT_TRUE(log.contains(kiv::log::Level::WARNING, "Axivity header number of axes doesn't match data"));
    EXPECT_EQ(d.header.sampleRate, 100);
    EXPECT_EQ(d.header.rangeCode, 2);
}

TEST(DatxDataSection_Axivity, FileStatusesThroughTheParser)
{
    TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        int status;
    };
    const std::string good = joinBytes({cwaHeader(), blockAt(0), blockAt(1, moving, 200)});
    const Case cases[] = {
        {"good", good, 2},
        {"partialblock", good + std::string(100, '\0'), 7},
        {"noblocks", joinBytes({cwaHeader()}), 7},
        {"badsignature", joinBytes({cwaHeader()}).replace(0, 2, "XY") + joinBytes({blockAt(0)}), 5},
        {"badformat", joinBytes({cwaHeader(0x4A, 0x42), blockAt(0)}), 7},
        {"short", std::string("MD"), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write(std::string(c.name) + ".cwa", c.bytes);
        DatxFileParser parser;
        parser.parseFile(dir.folder(), c.name, ".cwa");
        EXPECT_EQ(parser.getStatus(), c.status);
        EXPECT_TRUE(parser.getHeader().isAxivityFile || c.status != 2);
    }
}

TEST(DatxDataSection_Axivity, RealRecording)
{
    const fs::path file = realRecording();
    if (!fs::exists(file))
        GTEST_SKIP() << "no test recording at " << file << " (set KIV_TESTDATA)";

    DatxFileParser parser;
    parser.parseFile(file.parent_path().string() + "/", "ax3_testfile", ".cwa");
    ASSERT_EQ(parser.getStatus(), DATX_STATUS_OK);
    const DatxHeader& header = parser.getHeader();
    EXPECT_EQ(header.axivityDeviceId, 39434u);
    EXPECT_EQ(header.sampleRate, 100);
    EXPECT_EQ(header.rangeCode, 2);
    EXPECT_EQ(header.bitResolution, 10);
    // The first block is stamped 10:55:06; its time-stamp offset moves the start by less than a block.
    const DateTime stamped(2019, 2, 26, 10, 55, 6);
    EXPECT_LE(std::abs(stamped.millisecondsUntil(header.startDateTime)), 1200);

    // The samples, read by the section itself.
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> head(1024);
    in.read(reinterpret_cast<char*>(head.data()), 1024);
    DatxHeader h;
    ASSERT_EQ(DatxDataSection_Axivity::decodeHeaderBlock(head, h), 2);
    DatxDataSection_Axivity section;
    DatxSensorData sensor;
    ASSERT_TRUE(section.read(in, static_cast<std::uint32_t>(fs::file_size(file)), h, sensor));
    EXPECT_EQ(section.samplesPerBlock, 120u);
    ASSERT_EQ(section.sectorList.sectors.size(), 1u);
    const AccelSector sector = *section.sectorList.sectors.begin();
    // 145 blocks of 120 samples, 17,400 in all; the blocks really last about 1213 ms
    // against 1200 nominal, and the drift correction inserts what the stamps call for.
    const std::int64_t measured = h.startDateTime.millisecondsUntil(h.stopDateTime);
    const std::int64_t drift = (measured - 144 * 1200) / 10;
    EXPECT_GT(drift, 150);
    EXPECT_NEAR(static_cast<double>(sector.sampleCount), 17400.0 + static_cast<double>(drift), 1.0);
    // First sample 0.328125, 0.984375, 0.203125 g: 84, 252, 52 in 1/256 g.
    EXPECT_EQ(sector.samples[0], (84 + 1024) / 2);
    EXPECT_EQ(sector.samples[1], (252 + 1024) / 2);
    EXPECT_EQ(sector.samples[2], (52 + 1024) / 2);
    EXPECT_EQ(header.sampleCount, h.sampleCount);

    // The parser's accelerometer section adopted the sector: chunks and columns hold every sample.
    ASSERT_EQ(parser.getDataSection().kind, DATX_SECTION_ACCELEROMETER);
    const auto& accel = static_cast<const DatxDataSection_Accelerometer&>(parser.getDataSection());
    EXPECT_EQ(accel.chunkList.totalSamples, sector.sampleCount);
    ASSERT_EQ(accel.channels.size(), 3u);
    ASSERT_EQ(accel.channels[0].size(), sector.sampleCount);
    EXPECT_EQ(accel.channels[0][0], 554);
    EXPECT_EQ(accel.channels[1][0], 638);
    EXPECT_EQ(accel.channels[2][0], 538);
}

TEST(DatxDataSection_Axivity, LongRecordingsAreReadThroughTheWindow)
{
    // More blocks than the reader's window; from block 2048 on the clock runs 10 ms late,
    // which the block before the window boundary must see.
    const std::size_t blocks = CwaBlockReader::WINDOW_BLOCKS + 452;
    std::vector<std::vector<std::uint8_t>> data;
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::int64_t ms = static_cast<std::int64_t>(b) * 1200 + (b >= CwaBlockReader::WINDOW_BLOCKS ? 10 : 0);
        const std::int64_t s = ms / 1000;
        CwaBlockFields fields;
        fields.time = cwaTime(2021, 5, 6, static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60),
                            static_cast<int>(s % 60));
        fields.offset = static_cast<std::int16_t>(-(ms % 1000) / 10);
        data.push_back(cwaBlock(fields, moving));
    }
    Decoded d;
    decode(d, data);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(onlySector(d).sampleCount, blocks * 120 + 1);
    DateTime stop(2021, 5, 6, 0, 0, 0);
    stop.addMilliseconds(static_cast<int>((blocks - 1) * 1200 + 10));
    EXPECT_EQ(d.header.stopDateTime, stop);
}

TEST(DatxDataSection_Axivity, FileShorterThanItsLengthIsAnInvalidSection)
{
    const std::string bytes = joinBytes({cwaHeader(), blockAt(0), blockAt(1)});
    std::istringstream in(bytes);
    DatxHeader header;
    DatxDataSection_Axivity section;
    EXPECT_FALSE(readBlocks(section, header, in, bytes.size() + 512));
    EXPECT_TRUE(section.sectorList.sectors.empty());
}

TEST(DatxDataSection_Axivity, ShortFileCostsMemoryByItsBlocksNotTheReaderWindow)
{
    if (!HeapPeakMeter::kAvailable)
        GTEST_SKIP() << "heap peaks are measured in sanitizer builds only";
    Decoded d;
    HeapPeakMeter meter;
    decode(d, {blockAt(0), blockAt(1)});
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(onlySector(d).sampleCount, 240u - 20u);
    // The window for 2048 blocks alone would be 1 MB.
    EXPECT_LT(meter.peakBytes(), std::size_t{64} << 10);
}

namespace {
// Block k (below 45) of a recording 1200 ms a block: moving samples whose y code, 544 + 5k,
// names the block.
std::vector<std::uint8_t> namedBlock(int k, std::int64_t atMillis, int year = 2021)
{
    CwaBlockFields s;
    const std::int64_t second = atMillis / 1000;
    s.time = cwaTime(year, 5, 6, 7, static_cast<int>(8 + second / 60), static_cast<int>(second % 60));
    s.offset = static_cast<std::int16_t>(-(atMillis % 1000) / 10);
    return cwaBlock(s, [k](std::size_t i) { return cwaSample(static_cast<int>(i % 2) * 200 - 100, 64 + 10 * k, 200); });
}

std::uint16_t yCodeOfBlock(int k)
{
    return static_cast<std::uint16_t>(544 + 5 * k);
}

// The samples of a decoded section as the accelerometer section expands them.
std::vector<std::uint16_t> yColumn(Decoded& d)
{
    DatxDataSection_Accelerometer accel;
    accel.adoptSectorList(std::move(d.section.sectorList));
    return accel.channels.size() == 3 ? accel.channels[1] : std::vector<std::uint16_t>{};
}
}  // namespace

TEST(DatxDataSection_Axivity, InvalidBlocksAreSkippedAndTheTimelineHolds)
{
    using Damage = void (*)(std::vector<std::uint8_t>&);
    struct Case {
        const char* name;
        int block;  // the damaged one of four blocks 1200 ms apart
        Damage damage;
        const char* warning;
    };
    const Case cases[] = {
        {"zero-filled", 2, [](auto& b) { std::fill(b.begin(), b.end(), 0); },
         "Skipped 1 AX3 data block without the \"AX\" tag, the first at block 2"},
        {"erased", 2, [](auto& b) { std::fill(b.begin(), b.end(), 0xFF); }, "without the \"AX\" tag"},
        {"one bit flipped", 2, [](auto& b) { b[100] ^= 0x10; },
         "Skipped 1 AX3 data block with a bad checksum, the first at block 2"},
        {"16-bit samples", 2, [](auto& b) { b[25] = 0x32, sealCwaBlock(b); },
         "Skipped 1 AX3 data block with samples in a format other than packed words, the first at block 2"},
        {"no samples", 2, [](auto& b) { putLE(b, 28, 0, 2), sealCwaBlock(b); },
         "with a sample count the block cannot hold"},
        {"more samples than fit", 2, [](auto& b) { putLE(b, 28, 121, 2), sealCwaBlock(b); },
         "with a sample count the block cannot hold"},
        {"minute 60", 2, [](auto& b) { putLE(b, 14, cwaTime(2021, 5, 6, 7, 60, 0), 4), sealCwaBlock(b); },
         "with an invalid time, the first at block 2"},
        {"stamped before the block before", 2, [](auto& b) { b = namedBlock(2, 0); },
         "stamped before the block before them"},
        {"stamped years on", 2, [](auto& b) { b = namedBlock(2, 2400, 2033); },
         "stamped after the block after them"},
        {"first block damaged", 0, [](auto& b) { b[300] ^= 1; }, "with a bad checksum, the first at block 0"},
        {"first block claims 60000 samples", 0, [](auto& b) { putLE(b, 28, 60000, 2), sealCwaBlock(b); },
         "with a sample count the block cannot hold, the first at block 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<std::uint8_t>> blocks;
        for (int k = 0; k < 4; ++k)
            blocks.push_back(namedBlock(k, 1200 * k));
        c.damage(blocks[static_cast<std::size_t>(c.block)]);
        kiv::log::ScopedObserver log;
        Decoded d;
        decode(d, blocks);
        ASSERT_TRUE(d.ok);
        EXPECT_TRUE(log.contains(kiv::log::Level::WARNING, c.warning));
        EXPECT_EQ(d.section.samplesPerBlock, 120u);

        const int first = c.block == 0 ? 1 : 0;
        // The start and the first sample come from the same block.
        const DateTime origin(2021, 5, 6, 7, 8, 0);
        DateTime start = origin;
        start.addMilliseconds(1200 * first);
        DateTime stop = origin;
        stop.addMilliseconds(3600);
        EXPECT_EQ(d.header.startDateTime, start);
        EXPECT_EQ(d.header.stopDateTime, stop);
        const std::vector<std::uint16_t> y = yColumn(d);
        // A damaged block inside the recording leaves its time as a still run of the sample before.
        ASSERT_EQ(y.size(), static_cast<std::size_t>(120 * (4 - first)));
        EXPECT_EQ(y.front(), yCodeOfBlock(first));
        for (int k = first; k < 4; ++k) {
            const auto at = static_cast<std::size_t>(120 * (k - first));
            EXPECT_EQ(y[at], k == c.block ? yCodeOfBlock(k - 1) : yCodeOfBlock(k)) << "block " << k;
        }
    }
}

TEST(DatxDataSection_Axivity, RecordingWithoutAValidBlockIsAnInvalidSection)
{
    CwaBlockFields late;
    late.time = cwaTime(2035, 1, 1, 0, 0, 0);
    const std::vector<std::uint8_t> zeros(512, 0);
    const std::vector<std::uint8_t> erased(512, 0xFF);
    struct Case {
        const char* name;
        std::string bytes;
        const char* warning;
    };
    // Blocks that no two agree on a timeline: each stamped at random, or all at one second.
    std::mt19937 random(48);
    std::vector<std::vector<std::uint8_t>> scattered{cwaHeader()};
    std::vector<std::vector<std::uint8_t>> sameSecond{cwaHeader()};
    for (int k = 0; k < 40; ++k) {
        CwaBlockFields f;
        const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
        f.time = cwaTime(pick(2019, 2034), pick(1, 12), pick(1, 28), pick(0, 23), pick(0, 59), pick(0, 59));
        scattered.push_back(cwaBlock(f, moving));
        sameSecond.push_back(cwaBlock(CwaBlockFields{}, moving));
    }
    const Case cases[] = {
        {"stamped 2035", joinBytes({cwaHeader(), cwaBlock(late, moving), cwaBlock(late, moving)}), "with an invalid time"},
        {"stamped at random", joinBytes(scattered), "Skipped 40 AX3 data blocks stamped apart from the blocks beside them"},
        {"all stamped at one second", joinBytes(sameSecond), "Skipped 40 AX3 data blocks stamped apart from the blocks beside them"},
        {"zero-filled", joinBytes({cwaHeader(), zeros, zeros, zeros}), "Skipped 3 AX3 data blocks without the \"AX\" tag"},
        {"erased", joinBytes({cwaHeader(), erased}), "without the \"AX\" tag, the first at block 0"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("none.cwa", c.bytes);
        kiv::log::ScopedObserver log;
        DatxFileParser parser;
        parser.parseFile(dir.folder(), "none", ".cwa");
        EXPECT_EQ(parser.getStatus(), 7);
        EXPECT_EQ(parser.getStatusString(), "invalid data section");
        EXPECT_TRUE(log.contains(kiv::log::Level::WARNING, c.warning));
        EXPECT_TRUE(log.contains(kiv::log::Level::WARNING, "Invalid AX3 start time"));
        EXPECT_TRUE(log.contains(kiv::log::Level::WARNING, "Invalid data section in file: "));
    }
}

TEST(DatxDataSection_Axivity, PauseIsARunAndAnImpossibleJumpCostsNothing)
{
    // 200 blocks; the logger paused three minutes after block 99 and was still for the
    // first seconds after the pause, and block 150 carries a stamp ten years on.
    std::vector<std::vector<std::uint8_t>> blocks;
    constexpr std::int64_t kPause = 180'000;
    for (int k = 0; k < 200; ++k) {
        const std::int64_t at = 1200 * k + (k >= 100 ? kPause : 0);
        blocks.push_back(namedBlock(k % 40, at, k == 150 ? 2031 : 2021));
        if (k >= 101 && k <= 103) {
            // Still: the samples of the block before, over and over.
            blocks.back() = namedBlock(100 % 40, at);
            for (std::size_t i = 0; i < 120; ++i)
                putLE(blocks.back(), 30 + 4 * i, cwaSample(100, 64 + 10 * (100 % 40), 200), 4);
            sealCwaBlock(blocks.back());
        }
    }
    Decoded d;
    kiv::log::ScopedObserver log;
    {
        HeapPeakMeter meter;
        decode(d, blocks);
        ASSERT_TRUE(d.ok);
        if (HeapPeakMeter::kAvailable) {
            // The samples themselves: 199 blocks of 120 triplets, about 143 KB.
            EXPECT_LT(meter.peakBytes(), std::size_t{600} << 10);
        }
    }
    EXPECT_TRUE(log.contains(kiv::log::Level::WARNING, "stamped after the block after them, the first at block 150"));
    const AccelSector& sector = onlySector(d);
    // Block 150's time is a still run too: 199 blocks, the pause and one block.
    EXPECT_EQ(sector.sampleCount, 200u * 120 + kPause / 10);
    // 196 moving blocks; a plain sample and a run each for the pause and the missing block;
    // the 360 still samples as the runs 253 and 105 around one plain sample.
    EXPECT_EQ(sector.slotCount(), 196u * 120 + 2 + 2 + 3);
    DatxDataSection_Accelerometer accel;
    accel.adoptSectorList(AccelSectorList(d.section.sectorList));
    EXPECT_EQ(accel.chunkList.totalSamples, sector.sampleCount);
    const std::vector<std::uint16_t> y = yColumn(d);
    ASSERT_EQ(y.size(), 200u * 120 + kPause / 10);
    EXPECT_EQ(y[100 * 120 - 1], yCodeOfBlock(99 % 40));
    EXPECT_EQ(y[100 * 120 + kPause / 10 - 1], yCodeOfBlock(99 % 40));
    EXPECT_EQ(y[100 * 120 + kPause / 10], yCodeOfBlock(100 % 40));
}

TEST(DatxDataSection_Axivity, MostlyErasedFileCostsMemoryForWhatItHolds)
{
    if (!HeapPeakMeter::kAvailable)
        GTEST_SKIP() << "heap peaks are measured in sanitizer builds only";
    // Two blocks of samples, then 20,000 erased blocks (10 MB) as a logger leaves them.
    std::string bytes = joinBytes({cwaHeader(), namedBlock(0, 0), namedBlock(1, 1200)});
    bytes.append(std::size_t{20000} * 512, '\xFF');
    std::istringstream in(bytes);
    DatxHeader header;
    DatxDataSection_Axivity section;
    HeapPeakMeter meter;
    ASSERT_TRUE(readBlocks(section, header, in, bytes.size()));
    EXPECT_EQ(section.sectorList.totalSamples, 240u);
    // The reader's window of 2048 blocks (1 MB) and little else; room for the file's
    // blocks would be 14 MB.
    EXPECT_LT(meter.peakBytes(), std::size_t{1200} << 10);
}

TEST(DatxDataSection_Axivity, RealRecordingWithBadChecksumsKeepsTheGoodBlocksAtTheirTimes)
{
    const fs::path file = realRecording();
    if (!fs::exists(file))
        GTEST_SKIP() << "no test recording at " << file << " (set KIV_TESTDATA)";
    std::string bytes = readFile(file);
    // Blocks 60 to 62 damaged in storage: one flipped bit each.
    constexpr std::size_t kFirstDamaged = 60;
    for (std::size_t b = kFirstDamaged; b < kFirstDamaged + 3; ++b)
        bytes[1024 + 512 * b + 200] ^= 0x04;
    TempDir dir;
    dir.write("damaged.cwa", bytes);

    DatxFileParser clean;
    clean.parseFile(file.parent_path().string() + "/", "ax3_testfile", ".cwa");
    kiv::log::ScopedObserver log;
    DatxFileParser damaged;
    damaged.parseFile(dir.folder(), "damaged", ".cwa");
    ASSERT_EQ(clean.getStatus(), 2);
    ASSERT_EQ(damaged.getStatus(), 2);
    EXPECT_TRUE(log.contains(kiv::log::Level::WARNING, "Skipped 3 AX3 data blocks with a bad checksum, the first at block 60"));
    EXPECT_EQ(damaged.getHeader().startDateTime, clean.getHeader().startDateTime);
    EXPECT_EQ(damaged.getHeader().stopDateTime, clean.getHeader().stopDateTime);

    const auto& a = channelsOf(clean);
    const auto& b = channelsOf(damaged);
    ASSERT_EQ(a.size(), 3u);
    ASSERT_EQ(b.size(), 3u);
    // The same timeline: the missing blocks' time is filled, so every later sample keeps its index.
    ASSERT_EQ(b[0].size(), a[0].size());
    const int threshold = damaged.getHeader().compression;
    const std::size_t before = (kFirstDamaged - 1) * 120;  // ahead of the block whose next is missing
    const std::size_t after = (kFirstDamaged + 4) * 120 + 200;  // past the drift corrections around the gap
    for (std::size_t axis = 0; axis < 3; ++axis) {
        EXPECT_TRUE(std::equal(a[axis].begin(), a[axis].begin() + static_cast<std::ptrdiff_t>(before), b[axis].begin()));
        // Later samples are the same readings; where a still run began differently they
        // may repeat a neighbour within the still threshold.
        std::size_t far = 0;
        for (std::size_t i = after; i < a[axis].size(); ++i)
            far += std::abs(int{a[axis][i]} - int{b[axis][i]}) > threshold;
        EXPECT_EQ(far, 0u) << "axis " << axis;
    }
}

namespace {
// The fields of a block stamped `atMillis` after 2021-05-06 07:08:00, as a logger recording at
// `rate` writes them: whole seconds in the stamp, the rest as a negative offset in samples.
CwaBlockFields stampedFields(std::int64_t atMillis, unsigned rate = 100)
{
    static const std::int64_t origin = CwaBlock::unpackTimestamp(cwaTime(2021, 5, 6, 7, 8, 0))->epochMilliseconds;
    const CwaBlock::Time t = CwaBlock::timeFromEpochMilliseconds(origin + atMillis - atMillis % 1000);
    CwaBlockFields s;
    s.time = cwaTime(t.year, t.month, t.day, t.hour, t.minute, t.second);
    s.offset = static_cast<std::int16_t>(-(atMillis % 1000) * static_cast<std::int64_t>(rate) / 1000);
    return s;
}

// Block k of a recording that starts 2021-05-06 07:08:00, stamped `atMillis` later (whole
// seconds in the stamp, the rest as a negative offset at 100 Hz); its moving samples carry
// the y code yCodeOfBlock(k % 40). `change` may then alter the block's fields.
std::vector<std::uint8_t> blockOn(int k, std::int64_t atMillis, const std::function<void(CwaBlockFields&)>& change = {})
{
    CwaBlockFields s = stampedFields(atMillis);
    if (change)
        change(s);
    const int name = k % 40;
    return cwaBlock(s, [name](std::size_t i) { return cwaSample(static_cast<int>(i % 2) * 200 - 100, 64 + 10 * name, 200); });
}
}  // namespace

TEST(DatxDataSection_Axivity, OneBlockOutOfStepCostsThatBlockAndAPauseOfAnyLengthIsKept)
{
    using Change = std::function<void(CwaBlockFields&)>;
    struct Case {
        const char* name;
        int blocks;
        int pauseAfter;      // the logger paused after this block ...
        std::int64_t pause;  // ... for this many milliseconds
        int changed;         // the block whose fields `change` alters, if any
        Change change;
        int skipped;  // the block that must be left out, or -1
    };
    const auto stamped = [](std::uint32_t time) { return Change([time](CwaBlockFields& f) { f.time = time, f.offset = 0; }); };
    const auto offset = [](std::int16_t o) { return Change([o](CwaBlockFields& f) { f.offset = o; }); };
    const auto rateCode = [](std::uint8_t c) { return Change([c](CwaBlockFields& f) { f.rateCode = c; }); };
    const Case cases[] = {
        {"block 0 stamped years on", 40, -1, 0, 0, stamped(cwaTime(2030, 6, 1, 12, 0, 0)), 0},
        {"block 0 offset -32768", 40, -1, 0, 0, offset(-32768), 0},
        {"block 0 offset +32767", 40, -1, 0, 0, offset(32767), 0},
        {"a middle block stamped years on", 40, -1, 0, 20, stamped(cwaTime(2030, 6, 1, 12, 0, 0)), 20},
        {"a middle block stamped half a minute on", 40, -1, 0, 20, stamped(cwaTime(2021, 5, 6, 7, 8, 54)), 20},
        {"the last block stamped before the others", 40, -1, 0, 39, stamped(cwaTime(2021, 5, 6, 7, 7, 0)), 39},
        {"the last block stamped a minute on", 40, -1, 0, 39, stamped(cwaTime(2021, 5, 6, 7, 9, 47)), 39},
        {"a three-minute pause in a three-minute file", 150, 74, 180'000, -1, {}, -1},
        {"a pause of a day", 60, 29, 86'400'000, -1, {}, -1},
        {"a pause of a day after a middle block stamped years on", 60, 29, 86'400'000, 10,
         stamped(cwaTime(2033, 1, 1, 0, 0, 0)), 10},
        // Nothing bears out a gap between two blocks that follow on from no other.
        {"two blocks a week apart", 2, 0, 7 * 86'400'000, -1, {}, 1},
        {"a block with rate code 0", 40, -1, 0, 20, rateCode(0), 20},
        {"block 0 with rate code 0", 40, -1, 0, 0, rateCode(0), 0},
        {"block 0 at 3200 Hz", 40, -1, 0, 0, rateCode(0x4F), 0},
        {"a middle block at 3200 Hz", 40, -1, 0, 20, rateCode(0x4F), 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::int64_t> at;
        std::vector<std::vector<std::uint8_t>> blocks;
        for (int k = 0; k < c.blocks; ++k) {
            at.push_back(1200 * k + (c.pauseAfter >= 0 && k > c.pauseAfter ? c.pause : 0));
            blocks.push_back(blockOn(k, at.back(), k == c.changed ? c.change : Change{}));
        }
        kiv::log::ScopedObserver log;
        Decoded d;
        decode(d, blocks);
        EXPECT_TRUE(d.ok);
        if (c.skipped >= 0) {
            EXPECT_TRUE(log.contains(kiv::log::Level::WARNING, "the first at block " + std::to_string(c.skipped)));
        }
        EXPECT_EQ(d.header.sampleRate, 100);
        EXPECT_EQ(d.section.samplesPerBlock, 120u);

        const int first = c.skipped == 0 ? 1 : 0;
        const int last = c.skipped == c.blocks - 1 ? c.blocks - 2 : c.blocks - 1;
        DateTime start(2021, 5, 6, 7, 8, 0);
        start.addMilliseconds(static_cast<int>(at[static_cast<std::size_t>(first)]));
        DateTime stop(2021, 5, 6, 7, 8, 0);
        stop.addSeconds(static_cast<int>(at[static_cast<std::size_t>(last)] / 1000));
        stop.addMilliseconds(static_cast<int>(at[static_cast<std::size_t>(last)] % 1000));
        EXPECT_EQ(d.header.startDateTime, start);
        EXPECT_EQ(d.header.stopDateTime, stop);

        // Every other block at its own time; a block left out inside the recording leaves its
        // time as a still run of the sample before, as a pause does.
        const std::vector<std::uint16_t> y = yColumn(d);
        const std::int64_t origin = at[static_cast<std::size_t>(first)];
        const auto samples = static_cast<std::size_t>((at[static_cast<std::size_t>(last)] - origin) / 10 + 120);
        EXPECT_EQ(y.size(), samples);
        if (y.size() != samples)
            continue;
        for (int k = first; k <= last; ++k) {
            const auto i = static_cast<std::size_t>((at[static_cast<std::size_t>(k)] - origin) / 10);
            EXPECT_EQ(y[i], yCodeOfBlock((k == c.skipped ? k - 1 : k) % 40)) << "block " << k;
            EXPECT_EQ(y[i + 119], yCodeOfBlock((k == c.skipped ? k - 1 : k) % 40)) << "block " << k;
        }
        if (c.pauseAfter >= 0 && c.pauseAfter < last) {
            const auto i = static_cast<std::size_t>((at[static_cast<std::size_t>(c.pauseAfter + 1)] - origin) / 10);
            EXPECT_EQ(y[i - 1], yCodeOfBlock(c.pauseAfter % 40)) << "the pause repeats the sample before it";
        }
    }
}

TEST(DatxDataSection_Axivity, RealRecordingWithItsFirstBlockStampedYearsOnKeepsTheOthers)
{
    const fs::path file = realRecording();
    if (!fs::exists(file))
        GTEST_SKIP() << "no test recording at " << file << " (set KIV_TESTDATA)";
    std::string bytes = readFile(file);
    // Block 0 stamped 2030-06-01 12:00:00, its checksum sealed again; and, to compare with, the
    // same recording without block 0.
    std::string damagedBytes = bytes;
    auto* block0 = reinterpret_cast<std::uint8_t*>(damagedBytes.data() + 1024);
    const std::uint32_t stamp = cwaTime(2030, 6, 1, 12, 0, 0);
    for (int i = 0; i < 4; ++i)
        block0[14 + i] = static_cast<std::uint8_t>(stamp >> (8 * i));
    sealCwaBlock(block0, 512);
    std::string lateStart = bytes;
    lateStart.erase(1024, 512);
    TempDir dir;
    dir.write("stamped.cwa", damagedBytes);
    dir.write("late.cwa", lateStart);

    kiv::log::ScopedObserver log;
    DatxFileParser stamped;
    stamped.parseFile(dir.folder(), "stamped", ".cwa");
    DatxFileParser late;
    late.parseFile(dir.folder(), "late", ".cwa");
    ASSERT_EQ(stamped.getStatus(), 2);
    ASSERT_EQ(late.getStatus(), 2);
    EXPECT_TRUE(log.contains(kiv::log::Level::WARNING, "the first at block 0"));
    // The recording from block 1 on, as if block 0 had never been written.
    EXPECT_EQ(stamped.getHeader().startDateTime, late.getHeader().startDateTime);
    EXPECT_EQ(stamped.getHeader().stopDateTime, late.getHeader().stopDateTime);
    const auto& a = channelsOf(late);
    const auto& b = channelsOf(stamped);
    ASSERT_EQ(a.size(), 3u);
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[0].size(), a[0].size());
    EXPECT_GT(b[0].size(), 144u * 120);
    for (std::size_t axis = 0; axis < 3; ++axis)
        EXPECT_TRUE(std::equal(a[axis].begin(), a[axis].end(), b[axis].begin(), b[axis].end())) << "axis " << axis;
}

namespace {
// A block stamped `atMillis` after 2021-05-06 07:00:00.000, its samples from `word`.
std::vector<std::uint8_t> stampedBlock(std::int64_t atMillis, std::uint32_t (*word)(std::size_t))
{
    CwaBlockFields s;
    const std::int64_t second = atMillis / 1000;
    s.time = cwaTime(2021, 5, 6, static_cast<int>(7 + second / 3600), static_cast<int>(second / 60 % 60),
                     static_cast<int>(second % 60));
    s.offset = static_cast<std::int16_t>(-(atMillis % 1000) / 10);
    return cwaBlock(s, word);
}

void expectSameSectors(const AccelSectorList& got, const AccelSectorList& want)
{
    ASSERT_EQ(got.sectors.size(), want.sectors.size());
    AccelSector gotScratch;
    AccelSector wantScratch;
    for (std::size_t k = 0; k < want.sectors.size(); ++k) {
        SCOPED_TRACE("sector " + std::to_string(k));
        const AccelSector& g = got.sectors.at(k, gotScratch);
        const AccelSector& w = want.sectors.at(k, wantScratch);
        EXPECT_EQ(g.samples, w.samples);
        EXPECT_EQ(g.runs, w.runs);
        EXPECT_EQ(g.sampleCount, w.sampleCount);
        EXPECT_EQ(g.startSample, w.startSample);
        const auto gi = got.sectors.info(k);
        const auto wi = want.sectors.info(k);
        EXPECT_EQ(gi.slotCount, wi.slotCount);
        EXPECT_EQ(gi.sampleCount, wi.sampleCount);
        EXPECT_EQ(gi.firstRunSlot, wi.firstRunSlot);
        EXPECT_EQ(gi.runSamples, wi.runSamples);
        EXPECT_EQ(gi.longestRun, wi.longestRun);
    }
    // Walking the list gives the same slots as asking for each sector.
    std::size_t k = 0;
    for (const AccelSector& g : got.sectors)
        EXPECT_EQ(g.samples, want.sectors.at(k++, wantScratch).samples);
}

void expectSameChunks(const AccelDataChunkList& got, const AccelDataChunkList& want)
{
    EXPECT_EQ(got.totalSamples, want.totalSamples);
    ASSERT_EQ(got.chunks.size(), want.chunks.size());
    for (std::size_t c = 0; c < want.chunks.size(); ++c) {
        SCOPED_TRACE("chunk " + std::to_string(c));
        EXPECT_EQ(got.chunks[c]->isCompressed(), want.chunks[c]->isCompressed());
        EXPECT_EQ(got.chunks[c]->startSample, want.chunks[c]->startSample);
        EXPECT_EQ(got.chunks[c]->expandedSamples(), want.chunks[c]->expandedSamples());
    }
}
}  // namespace

// Once the columns are built, the sectors of a recording read elsewhere give up their slots
// and read them back from the columns: what every reader sees must not change, nor when a
// validator has mirrored part of the columns since.
TEST(DatxDataSection_Axivity, SectorsReadFromTheColumnsGiveWhatWasRecorded)
{
    struct Case {
        const char* name;
        std::function<AccelSectorList()> make;
    };
    const Case cases[] = {
        {"cwa: movement, a still stretch, movement, a pause of ten minutes, movement",
         [] {
             std::vector<std::vector<std::uint8_t>> blocks;
             std::int64_t ms = 0;
             const auto add = [&](int n, std::uint32_t (*word)(std::size_t)) {
                 for (int b = 0; b < n; ++b, ms += 1200)
                     blocks.push_back(stampedBlock(ms, word));
             };
             add(10, moving);
             add(5, resting);
             add(5, moving);
             ms += 600'000;
             add(5, moving);
             Decoded d;
             decode(d, blocks);
             EXPECT_TRUE(d.ok);
             EXPECT_FALSE(onlySector(d).runs.empty());
             return d.section.sectorList;
         }},
        {"hand-made: markers in and out of the run map, an all-zero sample, two sectors",
         [] {
             AccelSectorList list;
             list.settings.axes = 3;
             list.settings.bitsPerAxis = 10;
             list.settings.sampleRate = 100;
             list.settings.rangeG = 8;
             std::uint32_t start = 0;
             for (const std::uint32_t slots : {300u, 50u}) {
                 AccelSector& s = list.addSector();
                 for (std::uint32_t i = 0; i < slots; ++i)
                     s.samples.insert(s.samples.end(), {static_cast<std::uint16_t>(100 + i % 7 * 90),
                                                        static_cast<std::uint16_t>(900 - i % 5 * 40), 512});
                 std::uint32_t extra = 0;
                 if (slots == 300) {
                     s.samples[300] = s.samples[301] = 0;
                     s.samples[302] = 5;
                     s.runs[100] = 5;
                     s.samples[450] = s.samples[451] = s.samples[452] = 0;
                     s.samples[600] = s.samples[601] = 0;
                     s.samples[602] = 7;
                     extra = 4 + 6;
                 }
                 s.sampleCount = slots + extra;
                 s.startSample = start;
                 start += s.sampleCount;
                 list.accountSector(s);
             }
             return list;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AccelSectorList original = c.make();
        AccelDataChunkList expectedChunks;
        expectedChunks.build(original);

        DatxDataSection_Accelerometer accel;
        accel.adoptSectorList(AccelSectorList(original));
        for (std::size_t k = 0; k < accel.sectorList.sectors.size(); ++k)
            EXPECT_TRUE(accel.sectorList.sectors.slotsInColumns(k));
        expectSameSectors(accel.sectorList, original);
        expectSameChunks(accel.chunkList, expectedChunks);

        // Two stretches mirrored, one inside the other, as a validator turning worn-upside-down
        // days the right way up does.
        ASSERT_EQ(accel.channels.size(), 3u);
        const auto columnsBefore = accel.channels;
        const std::uint32_t n = static_cast<std::uint32_t>(columnsBefore[0].size());
        accel.mirrorColumns(n / 4, 3 * n / 4, 2, accel.settings.maxCode());
        accel.mirrorColumns(n / 2, n - 1, 1, accel.settings.maxCode());
        EXPECT_NE(accel.channels[0], columnsBefore[0]);
        EXPECT_NE(accel.channels[1], columnsBefore[1]);
        EXPECT_EQ(accel.channels[2], columnsBefore[2]);
        expectSameSectors(accel.sectorList, original);
    }
}

// A day of continuous movement holds each decoded sample twice at most: once in the columns
// and once in the chunks, never a third time in the sector they were expanded from.
TEST(DatxDataSection_Axivity, RecordingInContinuousMovementIsHeldTwiceAtMost)
{
    if (!HeapPeakMeter::kAvailable)
        GTEST_SKIP() << "heap peaks are measured in sanitizer builds only";
    std::vector<std::vector<std::uint8_t>> blocks;
    for (int b = 0; b < 3000; ++b)
        blocks.push_back(stampedBlock(std::int64_t{b} * 1200, moving));
    TempDir dir;
    dir.write("moving.cwa", joinBytes({cwaHeader()}) + joinBytes(blocks));
    std::size_t peak = 0;
    std::size_t decoded = 0;
    {
        HeapPeakMeter meter;
        DatxFileParser parser;
        parser.parseFile(dir.folder(), "moving", ".cwa");
        ASSERT_EQ(parser.getStatus(), 2);
        const auto& accel = static_cast<const DatxDataSection_Accelerometer&>(parser.getDataSection());
        decoded = std::size_t{accel.chunkList.totalSamples} * 3 * sizeof(std::uint16_t);
        peak = meter.peakBytes();
    }
    EXPECT_EQ(decoded, std::size_t{3000} * 120 * 6);
    // The parser's own bookkeeping beside the two copies.
    EXPECT_LE(peak, 2 * decoded + (std::size_t{64} << 10)) << "peak " << peak << " for " << decoded;
}

namespace {
// The y codes of a sector's samples, every run marker expanded into repeats of the sample before it.
std::vector<std::uint16_t> yCodes(const AccelSector& sector)
{
    std::vector<std::uint16_t> y;
    y.reserve(sector.sampleCount);
    auto run = sector.runs.begin();
    for (std::size_t t = 0; t < sector.samples.size() / 3; ++t) {
        if (run != sector.runs.end() && run->first == t) {
            y.insert(y.end(), run->second, y.empty() ? std::uint16_t{0} : y.back());
            ++run;
        } else {
            y.push_back(sector.samples[3 * t + 1]);
        }
    }
    return y;
}

// Where block k of a recording begins among the y codes: the first sample carrying its code
// after one that does not, looked for within `reach` samples of `expected`.
std::optional<std::size_t> startOfBlock(const std::vector<std::uint16_t>& y, int k, std::size_t expected, std::size_t reach)
{
    const std::uint16_t code = yCodeOfBlock(k % 40);
    const std::size_t from = expected > reach ? expected - reach : 0;
    for (std::size_t j = from; j <= expected + reach && j < y.size(); ++j)
        if (y[j] == code && (j == 0 || y[j - 1] != code))
            return j;
    return std::nullopt;
}
}  // namespace

// A clock set back by more than a block leaves the blocks after the step stamped before the
// last ones ahead of it. Both sides are kept, each at its own time; only the blocks stamped
// before the last block ahead of the step are lost.
TEST(DatxDataSection_Axivity, ClockSetBackKeepsBothSidesAndLosesOnlyTheOverlap)
{
    struct Case {
        const char* name;
        int blocks;
        int stepAt;          // the first block stamped after the clock was set back
        std::int64_t back;   // by this many milliseconds
        int lost;            // blocks lost from the step on
    };
    const Case cases[] = {
        {"2 s back at block 70 of 145", 145, 70, 2000, 1},
        {"2 s back at block 2000 of an hour", 3000, 2000, 2000, 1},
        {"2 s back at block 1000 of an hour", 3000, 1000, 2000, 1},
        {"5 s back at block 70 of 145", 145, 70, 5000, 4},
        {"1 s back at block 70 of 145", 145, 70, 1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::int64_t> at;
        std::vector<std::vector<std::uint8_t>> blocks;
        for (int k = 0; k < c.blocks; ++k) {
            at.push_back(1200 * k - (k >= c.stepAt ? c.back : 0));
            blocks.push_back(blockOn(k, at.back()));
        }
        kiv::log::ScopedObserver log;
        Decoded d;
        decode(d, blocks);
        ASSERT_TRUE(d.ok);
        if (c.lost > 0) {
            const std::string skipped = "Skipped " + std::to_string(c.lost) + " AX3 data block" + (c.lost == 1 ? "" : "s") +
                                        " stamped before the block before them, the first at block " + std::to_string(c.stepAt);
            EXPECT_TRUE(log.contains(kiv::log::Level::WARNING, skipped)) << skipped;
        }
        DateTime stop(2021, 5, 6, 7, 8, 0);
        stop.addSeconds(static_cast<int>(at.back() / 1000));
        stop.addMilliseconds(static_cast<int>(at.back() % 1000));
        EXPECT_EQ(d.header.startDateTime, DateTime(2021, 5, 6, 7, 8, 0));
        EXPECT_EQ(d.header.stopDateTime, stop);
        const std::vector<std::uint16_t> y = yCodes(onlySector(d));
        EXPECT_EQ(y.size(), static_cast<std::size_t>(at.back() / 10 + 120));
        int misplaced = 0;
        for (int k = 0; k < c.blocks; ++k) {
            if (k >= c.stepAt && k < c.stepAt + c.lost)
                continue;
            const auto expected = static_cast<std::size_t>(at[static_cast<std::size_t>(k)] / 10);
            if (startOfBlock(y, k, expected, 0) != expected && misplaced++ < 3)
                ADD_FAILURE() << "block " << k << " is not at its own time, sample " << expected;
        }
        EXPECT_EQ(misplaced, 0);
    }
}

// The stamps are the truth of a recording's time: a sample clock that runs a little fast or
// slow, and the rates of 12.5 and 6.25 Hz that the recording holds at 12 and 6 samples a second,
// are corrected so that every block sits at its stamp. The samples change every third one, so
// that short still periods begin everywhere, and every ten blocks rest long enough for runs.
TEST(DatxDataSection_Axivity, EveryBlockSitsAtItsStampWhateverTheSampleClock)
{
    struct Case {
        const char* name;
        std::uint8_t rateCode;
        double loggedRate;  // the samples a second the logger took by its own clock ...
        double fast;        // ... that ran this much fast (negative: slow) against the stamps
        int minutes;
    };
    const Case cases[] = {
        {"100 Hz, 0.33 % fast, a day", 0x4A, 100, 0.0033, 24 * 60},
        {"100 Hz, 2 % fast, a day", 0x4A, 100, 0.02, 24 * 60},
        {"100 Hz, 2 % slow, a day", 0x4A, 100, -0.02, 24 * 60},
        {"12.5 Hz, 0.33 % fast, 30 hours", 0x47, 12.5, 0.0033, 30 * 60},
        {"6.25 Hz, 0.33 % fast, 30 hours", 0x46, 6.25, 0.0033, 30 * 60},
        // A millisecond is more than three samples here.
        {"3200 Hz, 2 % fast, 10 minutes", 0x4F, 3200, 0.02, 10},
    };
    const std::uint32_t resting = cwaSample(0, -300, 128);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const unsigned rate = CwaBlock::rateFromCode(c.rateCode);
        const double blockMillis = 120 * 1000.0 / (c.loggedRate * (1 + c.fast));
        const auto count = static_cast<int>(c.minutes * 60'000.0 / blockMillis);
        std::string bytes = joinBytes({cwaHeader(c.rateCode)});
        bytes.reserve(bytes.size() + std::size_t{512} * static_cast<std::size_t>(count));
        // Each block's time in samples, as its stamp and offset give it.
        std::vector<std::int64_t> seen;
        for (int k = 0; k < count; ++k) {
            const auto atMillis = static_cast<std::int64_t>(k * blockMillis);
            CwaBlockFields f = stampedFields(atMillis, rate);
            f.rateCode = c.rateCode;
            seen.push_back(atMillis / 1000 * rate - f.offset);
            const int kind = k % 10;
            const auto block = cwaBlock(f, [&](std::size_t i) {
                const bool still = (kind == 6 && i >= 60) || kind == 7 || kind == 8 || (kind == 9 && i < 50);
                return still ? resting : cwaSample(static_cast<int>(i / 3 % 2) * 200 - 100, 64 + 10 * (k % 40), 200);
            });
            bytes.append(block.begin(), block.end());
        }
        Decoded d;
        {
            std::istringstream in(bytes);
            bytes = {};
            d.ok = readBlocks(d.section, d.header, in, in.str().size(), c.rateCode);
        }
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.header.sampleRate, static_cast<int>(rate));
        const AccelSector& sector = onlySector(d);
        const auto at = [&](int k) { return static_cast<std::size_t>(seen[static_cast<std::size_t>(k)] - seen.front()); };
        EXPECT_NEAR(static_cast<double>(sector.sampleCount), static_cast<double>(at(count - 1) + 120), 2.0);
        const std::vector<std::uint16_t> y = yCodes(sector);
        // Blocks whose first sample carries their name: all but those that begin at rest.
        int misplaced = 0, named = 0, firstMisplaced = -1;
        for (int k = 0; k < count; ++k) {
            if (k % 10 > 6)
                continue;
            ++named;
            if (!startOfBlock(y, k, at(k), 2) && misplaced++ == 0)
                firstMisplaced = k;
        }
        EXPECT_EQ(misplaced, 0) << "of " << named << " blocks, the first block " << firstMisplaced;
    }
}

// The rate code a logger writes in every block can be wrong where the header and the stamps
// agree: the stamps decide. A single block coded otherwise among good ones is still damage.
TEST(DatxDataSection_Axivity, HeaderAndStampsDecideTheRateOverTheBlocksCode)
{
    struct Case {
        const char* name;
        int firstMiscoded;
        std::uint8_t code;
        const char* warning;
    };
    const Case cases[] = {
        {"every block coded 3200 Hz", 0, 0x4F, "Read 145 AX3 data blocks at 100 Hz"},
        {"75 blocks coded 50 Hz after 70 good ones", 70, 0x49, "Read 75 AX3 data blocks at 100 Hz"},
        {"every block coded 0", 0, 0x00, "Read 145 AX3 data blocks at 100 Hz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<std::uint8_t>> blocks;
        for (int k = 0; k < 145; ++k)
            blocks.push_back(blockOn(k, 1200 * k, [&](CwaBlockFields& f) {
                if (k >= c.firstMiscoded)
                    f.rateCode = c.code;
            }));
        kiv::log::ScopedObserver log;
        Decoded d;
        decode(d, blocks);
        ASSERT_TRUE(d.ok);
        EXPECT_TRUE(log.contains(kiv::log::Level::WARNING, c.warning));
        EXPECT_FALSE(log.contains("Axivity header sampling frequency doesn't match data"));
        EXPECT_EQ(d.header.sampleRate, 100);
        EXPECT_EQ(d.header.rangeCode, 2);
        DateTime stop(2021, 5, 6, 7, 10, 52);
        stop.millisecond = 800;
        EXPECT_EQ(d.header.stopDateTime, stop);
        const std::vector<std::uint16_t> y = yCodes(onlySector(d));
        EXPECT_EQ(y.size(), 145u * 120);
        int misplaced = 0;
        for (int k = 0; k < 145; ++k)
            misplaced += startOfBlock(y, k, static_cast<std::size_t>(120 * k), 0) != static_cast<std::size_t>(120 * k);
        EXPECT_EQ(misplaced, 0);
    }
}
