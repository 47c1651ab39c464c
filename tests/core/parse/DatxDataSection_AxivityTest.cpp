#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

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

struct Decoded {
    bool ok = false;
    DatxHeader header;
    DatxDataSection_Axivity section;
};

void decode(Decoded& d, const std::vector<std::vector<std::uint8_t>>& blocks, std::uint8_t headerRate = 0x4A)
{
    std::string bytes = joinBytes({cwaHeader(headerRate)}) + joinBytes(blocks);
    ASSERT_EQ(DatxDataSection_Axivity::decodeHeaderBlock(cwaHeader(headerRate), d.header), 2);
    std::istringstream in(bytes);
    in.seekg(1024);
    DatxSensorData sensor;
    d.ok = d.section.read(in, static_cast<std::uint32_t>(bytes.size()), d.header, sensor);
}

const AccelSector& onlySector(const Decoded& d)
{
    EXPECT_EQ(d.section.sectorList.sectors.size(), 1u);
    return d.section.sectorList.sectors.front();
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
    ASSERT_TRUE(none.ok);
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

TEST(DatxDataSection_Axivity, SampleCountNeverReadsPastTheBlock)
{
    // The first block claims far more samples than 512 bytes hold.
    CwaBlockFields lying;
    lying.time = cwaTime(2021, 5, 6, 7, 8, 0);
    lying.count = 60000;
    kiv::log::ScopedObserver log;
    Decoded d;
    decode(d, {cwaBlock(lying, moving), blockAt(1, moving, 200)});
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.section.samplesPerBlock, 120u);
    EXPECT_EQ(onlySector(d).sampleCount, 240u);
    EXPECT_TRUE(log.contains(kiv::log::Level::WARNING, "exceeds the block"));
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
    const char* root = std::getenv("KIV_TESTDATA");
    const fs::path file = fs::path(root ? root : "") / "cwa" / "ax3_testfile.cwa";
    if (!root || !fs::exists(file))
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
    const AccelSector& sector = section.sectorList.sectors.front();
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
    DatxHeader header;
    ASSERT_EQ(DatxDataSection_Axivity::decodeHeaderBlock(cwaHeader(), header), 2);
    std::istringstream in(bytes);
    in.seekg(1024);
    DatxDataSection_Axivity section;
    DatxSensorData sensor;
    EXPECT_FALSE(section.read(in, static_cast<std::uint32_t>(bytes.size() + 512), header, sensor));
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
