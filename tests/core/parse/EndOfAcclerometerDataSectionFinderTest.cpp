/*
 * Checks where acceleration data ends and the trailer begins in a recording held in memory. The
 * finder looks for a "tail" marker, and without one falls back on the sector layout from the
 * header. dataEnd is the index of the last data byte, not one past it, while trailerStart is the
 * first byte after the marker. 0xFF fill before the marker is not counted as data.
 */
#include <gtest/gtest.h>

#include "base/Log.h"
#include "core/parse/DatxHeader.h"
#include "core/parse/EndOfAcclerometerDataSectionFinder.h"

namespace kiv {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes withTail(Bytes data, const Bytes& trailer)
{
    data.insert(data.end(), {'t', 'a', 'i', 'l'});
    data.insert(data.end(), trailer.begin(), trailer.end());
    return data;
}

TEST(EndOfAcclerometerDataSectionFinder, FindsDataEndAndTrailer)
{
    DatxHeader multiAxis;
    multiAxis.dataLayout = 3;
    multiAxis.stopSector = 1;  // two sectors
    DatxHeader oneAxis;
    oneAxis.dataLayout = 1;

    // Sectors count from 0, so stop sector 1 means two sectors of 252 bytes, followed by two
    // 7-byte records. A file without a marker must match this length for the layout to be used.
    Bytes twoSectors(2 * 252, 100);
    twoSectors.resize(2 * 252 + 2 * 7, 9);  // data, then two trailer records, no marker
    Bytes twoSectorsFilled = twoSectors;
    std::fill(twoSectorsFilled.begin() + 2 * 252 - 3, twoSectorsFilled.begin() + 2 * 252, 0xFF);

    struct Case {
        const char* name;
        Bytes bytes;
        const DatxHeader* header;
        std::size_t dataEnd, trailerStart;
    };
    // Fill is removed only as far as whole three-byte samples remain. Of {1, 2, 3, 0, 0} and four
    // 0xFF bytes, three go and one stays to complete the second sample, so dataEnd is 5.
    const std::vector<Case> cases = {
        {"fill before the marker", withTail({1, 2, 0x41, 0xFF, 0xFF}, {1, 2, 3, 4, 5, 6, 7}), &multiAxis, 2, 9},
        {"fill in whole samples only", withTail({1, 2, 3, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, {}), &multiAxis, 5, 13},
        {"marker and empty trailer", withTail({1, 2, 3}, {}), &multiAxis, 2, 7},
        {"highest marker wins", withTail(withTail({1, 2, 3}, {5, 5, 5}), {6}), &multiAxis, 9, 14},
        {"one axis: all data", {5, 0, 3, 7}, &oneAxis, 3, 4},
        {"no marker, stop-sector layout ending in fill", twoSectorsFilled, &multiAxis, 2 * 252 - 4, 2 * 252 - 2},
        {"no marker, stop-sector layout without fill", twoSectors, &multiAxis, twoSectors.size() - 1,
         twoSectors.size() - 1},
        {"no marker, other length", Bytes(100, 7), &multiAxis, 99, 99},
        {"a single byte", Bytes{7}, &multiAxis, 0, 0},
    };
    EndOfAcclerometerDataSectionFinder finder;
    for (const auto& c : cases) {
        const auto r = finder.locateDataEndByTail(c.bytes, *c.header);
        EXPECT_EQ(r.dataEnd, c.dataEnd) << c.name;
        EXPECT_EQ(r.trailerStart, c.trailerStart) << c.name;
    }
}

TEST(EndOfAcclerometerDataSectionFinder, WarnsOnlyWhenTheLastSampleIsCut)
{
    DatxHeader header;
    header.dataLayout = 3;
    EndOfAcclerometerDataSectionFinder finder;
    log::ScopedObserver log;
    // Six bytes are two whole samples, four are not. The quiet case has to run first, because the
    // observer keeps what it has seen and an earlier warning would fail the check.
    finder.locateDataEndByTail(withTail({1, 2, 3, 4, 5, 6}, {}), header);
    EXPECT_FALSE(log.contains("last data sample not byte format aligned"));
    finder.locateDataEndByTail(withTail({1, 2, 3, 4}, {}), header);
    EXPECT_TRUE(log.contains(log::Level::WARNING, "last data sample not byte format aligned"));
}

}  // namespace
}  // namespace kiv
