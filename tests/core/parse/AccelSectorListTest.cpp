#include <gtest/gtest.h>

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
