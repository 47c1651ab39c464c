#include <gtest/gtest.h>

#include <algorithm>

#include "base/Log.h"
#include "core/parse/AccelSectorList.h"
#include "tests/core/parse/AccelSectorBytes.h"

namespace kiv {
namespace {

using test::R;
using test::S;

AccelSectionSettings smallSectors()
{
    AccelSectionSettings s;
    s.dataBytesPerSector = 9;  // three slots a sector keeps the fixtures readable
    return s;
}

TEST(AccelSectorList, DamagedSectorsAreBlankedCountedAndLogged)
{
    // Sector 0 good, sector 1 erased throughout, sector 2 one zero group, sector 3 cleared bit,
    // sector 4 short (one slot) and beyond the trailer.
    std::vector<std::uint8_t> bytes = test::slotBytes({S(100, 110, 120), R(5), S(101, 110, 120)}, false);
    bytes.insert(bytes.end(), 9, 0xFF);
    bytes.insert(bytes.end(), {100, 110, 120, 0, 0, 0, 100, 110, 121});
    const auto more = test::slotBytes({S(90, 91, 92), S(93, 94, 95), S(96, 97, 98), S(99, 99, 99)}, false);
    bytes.insert(bytes.end(), more.begin(), more.end());
    bytes.push_back(7);  // less than a sample

    log::ScopedObserver log;
    AccelSectorList list;
    list.loadSectorsFromBytes(bytes, {true, true, true, false}, {10, 11, 12, 13}, smallSectors());

    ASSERT_EQ(list.sectors.size(), 5u);
    EXPECT_EQ(list.flaggedSectors, 2u);
    EXPECT_EQ(list.erasedSectors, 1u);
    EXPECT_EQ(list.partlyErasedSectors, 1u);
    EXPECT_EQ(list.partlyZeroSectors, 1u);
    EXPECT_EQ(list.zeroSectors, 0u);
    const std::vector<bool> valid = {true, false, false, false, true};
    const std::vector<std::uint32_t> counts = {7, 3, 3, 3, 1};
    std::uint32_t start = 0;
    for (std::size_t i = 0; i < list.sectors.size(); ++i) {
        SCOPED_TRACE(i);
        const AccelSectorList::SectorInfo info = list.sectors.info(i);
        EXPECT_EQ(info.valid, valid[i]);
        EXPECT_EQ(info.sampleCount, counts[i]);
        EXPECT_EQ(info.startSample, start);
        start += counts[i];
    }
    EXPECT_EQ(list.totalSamples, 17u);
    EXPECT_EQ(list.slotCount, 13u);
    EXPECT_TRUE(log.contains(log::Level::WARNING, "Found 2 invalid sectors"));
    EXPECT_TRUE(log.contains(log::Level::INFO, "1: INVALID 11"));
    EXPECT_TRUE(log.contains(log::Level::INFO, "3: INVALID 13"));
    EXPECT_FALSE(log.contains("4: "));
}

TEST(AccelSectorList, TenBitRecordingUsesFourByteSlots)
{
    AccelSectionSettings settings;
    settings.bitsPerAxis = 10;
    settings.dataBytesPerSector = 8;
    const auto bytes = test::slotBytes({S(401, 502, 603), R(4), S(1023, 4, 515)}, true);
    AccelSectorList list;
    list.loadSectorsFromBytes(bytes, {}, {}, settings);
    ASSERT_EQ(list.sectors.size(), 2u);
    EXPECT_EQ(list.totalSamples, 6u);
    AccelSector scratch;
    EXPECT_EQ(list.sectors.at(1, scratch).samples, (std::vector<std::uint16_t>{1023, 4, 515}));
    EXPECT_EQ(list.lastGood, (AccelSample{1023, 4, 515}));
}

// Sectors are decoded again whenever they are read: each must come back as it was first
// decoded, with the last good sample of the sectors before it and its own trailer bit, and
// without saying again what its first decoding logged.
TEST(AccelSectorList, SectorsReadAgainAreTheSectorsFirstDecoded)
{
    struct Case {
        const char* name;
        bool tenBit;
        bool interleaved;
        std::vector<std::uint8_t> bytes;
        std::vector<bool> validBits;
    };
    // 8-bit, three slots a sector: sector 1 opens with a magnetometer marker (it takes the last
    // good sample of sector 0), sector 2 has its trailer bit cleared, sector 3 is one slot.
    std::vector<std::uint8_t> plain = test::slotBytes({S(100, 110, 120), R(5), S(101, 111, 121)}, false);
    plain.insert(plain.end(), {254, 254, 254});
    const auto tail = test::slotBytes({S(90, 91, 92), R(7), S(93, 94, 95), R(9), S(96, 97, 98), S(99, 99, 99)}, false);
    plain.insert(plain.end(), tail.begin(), tail.end());
    // 10-bit interleaved, two groups a sector: a magnetometer sample with a zero axis is logged.
    const std::vector<std::uint8_t> interleavedBytes = {
        100, 110, 120, 0, 0, 60, 70, 0,  // A0, M0 with a zero axis
        101, 110, 120, 0, 51, 61, 71, 0,  // A1, M1
    };
    const std::vector<Case> cases = {
        {"8-bit with a marker and a cleared bit", false, false, plain, {true, true, false, true}},
        {"10-bit interleaved", true, true, interleavedBytes, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccelSectionSettings settings = smallSectors();
        settings.bitsPerAxis = c.tenBit ? 10 : 8;
        settings.interleavedMagnetometer = c.interleaved;
        settings.dataBytesPerSector = c.tenBit ? 8 : 9;

        // What decoding the sectors one after the other gives.
        std::vector<AccelSector> expected;
        AccelSample lastGood = settings.blankSample();
        std::uint32_t start = 0;
        for (std::size_t offset = 0, g = 0; offset < c.bytes.size(); offset += settings.dataBytesPerSector, ++g) {
            AccelSector sector;
            sector.loadFromBytes(c.bytes, offset,
                                 {settings, lastGood, settings.dataBytesPerSector, g >= c.validBits.size() || c.validBits[g]});
            sector.startSample = start;
            start += sector.sampleCount;
            if (sector.valid)
                lastGood = sector.lastGood;
            expected.push_back(sector);
        }

        log::ScopedObserver log;
        AccelSectorList list;
        list.loadSectorsFromBytes(c.bytes, c.validBits, std::vector<std::uint32_t>(c.validBits.size(), 0), settings);
        ASSERT_EQ(list.sectors.size(), expected.size());
        const std::size_t messagesAfterLoading = log.messages().size();
        for (int pass = 0; pass < 2; ++pass) {
            std::size_t k = 0;
            for (const AccelSector& sector : list.sectors) {
                SCOPED_TRACE(k);
                const AccelSector& e = expected.at(k);
                EXPECT_EQ(sector.samples, e.samples);
                EXPECT_EQ(sector.magSamples, e.magSamples);
                EXPECT_EQ(sector.runs, e.runs);
                EXPECT_EQ(sector.valid, e.valid);
                EXPECT_EQ(sector.startSample, e.startSample);
                EXPECT_EQ(sector.sampleCount, e.sampleCount);
                const AccelSectorList::SectorInfo info = list.sectors.info(k);
                EXPECT_EQ(info.startSample, e.startSample);
                EXPECT_EQ(info.sampleCount, e.sampleCount);
                EXPECT_EQ(info.valid, e.valid);
                ++k;
            }
        }
        EXPECT_EQ(log.messages().size(), messagesAfterLoading);
        if (c.interleaved) {
            const auto texts = log.texts();
            EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                                    [](const std::string& t) { return t.find("Mag: (") != std::string::npos; }),
                      1);
        }
        list.detachFromBytes();
        ASSERT_EQ(list.sectors.size(), expected.size());
        AccelSector scratch;
        for (std::size_t k = 0; k < expected.size(); ++k)
            EXPECT_EQ(list.sectors.at(k, scratch).samples, expected[k].samples);
    }
    // The marker's slot repeats the last good sample of the sector before.
    AccelSectorList list;
    list.loadSectorsFromBytes(plain, {}, {}, smallSectors());
    AccelSector scratch;
    EXPECT_EQ(list.sectors.at(1, scratch).slot(0), (AccelSample{101, 111, 121}));
}

TEST(AccelSectorList, EmptyBytesOrZeroPayloadGiveNoSectors)
{
    AccelSectorList list;
    const std::vector<std::uint8_t> none;
    list.loadSectorsFromBytes(none, {}, {}, AccelSectionSettings{});
    EXPECT_TRUE(list.sectors.empty());
    AccelSectionSettings zero;
    zero.dataBytesPerSector = 0;
    const std::vector<std::uint8_t> some{1, 2, 3};
    list.loadSectorsFromBytes(some, {}, {}, zero);
    EXPECT_TRUE(list.sectors.empty());
}

}  // namespace
}  // namespace kiv
