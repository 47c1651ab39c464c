/*
 * Feeds damaged recordings to the section readers and checks that no exception comes out of them.
 * Each round builds a byte string, overwrites parts of it, sometimes cuts it short, puts 1024 zero
 * bytes in front and hands the stream to a fresh section with a fresh header and sensor store. One
 * random engine with a fixed seed drives all the damage, so a failure repeats, but adding a round
 * or a case shifts the bytes that later rounds see.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "core/parse/DatxDataSection_Axivity.h"
#include "core/parse/DatxDataSection_KIV8.h"
#include "core/parse/DatxDataSection_KinetorMicro.h"
#include "core/parse/DatxDataSection_ROQ2.h"
#include "core/parse/DatxDataSection_ROQ3S.h"
#include "core/parse/DatxDataSection_ROQ8.h"
#include "core/parse/DatxHeader.h"
#include "core/parse/DatxSensorData.h"
#include "tests/core/parse/CwaFixtures.h"

using namespace kiv;

namespace {
// Whole pages of random bytes: stamps and records are whatever the bytes say.
std::string pages(std::size_t count, std::mt19937& random)
{
    std::string out(count * 256, '\0');
    for (auto& c : out)
        c = static_cast<char>(random() & 0xFF);
    return out;
}

std::string cwaBlocks(std::size_t count)
{
    std::vector<std::vector<std::uint8_t>> blocks;
    for (std::size_t b = 0; b < count; ++b) {
        test::CwaBlockFields f;
        // The seconds restart after 50 blocks; the 12 blocks used here lie one second apart.
        f.time = test::cwaTime(2021, 5, 6, 7, static_cast<int>(b / 50), static_cast<int>(b % 50));
        // The first argument stays within -200 to 199: in block 3, i = 150 gives 450 % 400 - 200 =
        // -150.
        blocks.push_back(test::cwaBlock(f, [b](std::size_t i) { return test::cwaSample(static_cast<int>(i * b % 400) - 200, 5, 100); }));
    }
    return test::joinBytes(blocks);
}

void mutate(std::string& bytes, std::mt19937& random)
{
    if (bytes.empty())
        return;
    const int edits = 1 + static_cast<int>(random() % 40);
    for (int e = 0; e < edits; ++e)
        bytes[random() % bytes.size()] = static_cast<char>(random() & 0xFF);
    // One time in four the tail is cut at a random length from 0 to the full size, so empty input
    // occurs too.
    if (random() % 4 == 0)
        bytes.resize(random() % (bytes.size() + 1));
}
}  // namespace

TEST(DamagedSections, ArbitraryBytesNeverEscapeTheRead)
{
    std::mt19937 random(20240611);
    struct Kind {
        int deviceCode;
        std::unique_ptr<DatxDataSection> (*make)();
    };
    const Kind kinds[] = {
        {2, [] { return std::unique_ptr<DatxDataSection>(new DatxDataSection_ROQ2); }},
        {41, [] { return std::unique_ptr<DatxDataSection>(new DatxDataSection_ROQ3S); }},
        {81, [] { return std::unique_ptr<DatxDataSection>(new DatxDataSection_ROQ8); }},
        {82, [] { return std::unique_ptr<DatxDataSection>(new DatxDataSection_KinetorMicro); }},
        {8, [] { return std::unique_ptr<DatxDataSection>(new DatxDataSection_KIV8); }},
        {6, [] { return std::unique_ptr<DatxDataSection>(new DatxDataSection_KIV8); }},
        {100, [] { return std::unique_ptr<DatxDataSection>(new DatxDataSection_Axivity); }},
    };
    const std::string cwa = cwaBlocks(12);
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.deviceCode);
        for (int round = 0; round < 60; ++round) {
            // The well-formed blocks are copied afresh, so edits do not pile up over the rounds.
            std::string data = kind.deviceCode == 100 ? cwa : pages(1 + random() % 6, random);
            mutate(data, random);
            const std::string bytes = std::string(1024, '\0') + data;
            std::istringstream in(bytes);
            in.seekg(1024);
            DatxHeader header;
            header.deviceCode = kind.deviceCode;
            header.sampleRate = 100;
            DatxSensorData sensor;
            auto section = kind.make();
            // The size passed counts the 1024 leading bytes as well, although the stream already
            // stands behind them.
            EXPECT_NO_THROW(section->read(in, static_cast<std::uint32_t>(bytes.size()), header, sensor));
        }
    }
}
