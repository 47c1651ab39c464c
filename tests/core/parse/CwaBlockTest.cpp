/*
 * Checks the reading of Axivity data blocks and file headers against bytes packed here by hand.
 * The helpers do the reverse of the code under test: they build 32-bit time and sample words and
 * store them in a 512-byte buffer that is handed to CwaBlock. Results are compared with tables or,
 * in the sweep over all field values, with separate floating-point arithmetic. The header test
 * starts from one accepted header and changes a few bytes per case.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <span>
#include <vector>

#include "core/parse/CwaBlock.h"
#include "core/parse/CwaFileHeader.h"

using namespace kiv;

namespace {
// From the top bit down: 6 bits of years since 2000, month 4, day 5, hour 5, minute 6 and second
// 6. Nothing is range-checked, so the tests can build impossible stamps: minute 60 still fits its
// 6 bits.
std::uint32_t packTime(int year, int month, int day, int hour, int minute, int second)
{
    return (static_cast<std::uint32_t>(year - 2000) << 26) | (static_cast<std::uint32_t>(month) << 22) |
           (static_cast<std::uint32_t>(day) << 17) | (static_cast<std::uint32_t>(hour) << 12) |
           (static_cast<std::uint32_t>(minute) << 6) | static_cast<std::uint32_t>(second);
}

// Keeps the low 10 bits of the two's complement value, so -100 becomes 924. Without the mask the
// sign bits of a negative axis would overwrite the fields above it.
std::uint32_t field(int v)
{
    return static_cast<std::uint32_t>(v) & 0x3FF;
}

std::uint32_t packSample(int x, int y, int z, int exponent)
{
    return (static_cast<std::uint32_t>(exponent) << 30) | (field(z) << 20) | (field(y) << 10) | field(x);
}

void put32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
}  // namespace

TEST(CwaBlock, RateAndRangeFromCode)
{
    struct Case {
        std::uint8_t code;
        unsigned rate, range;
        int rangeCode;
    };
    // The low four bits halve 3200 Hz once for each step below 15: 0x4A has 10, so 3200 / 2^5 =
    // 100. The fraction is dropped, so 0x04 gives 1 and 0x00 gives 0. A rate of 0 can't lead back
    // to the low bits, and codeOf() then returns the range bits alone.
    const Case cases[] = {{0x4A, 100, 8, 2}, {0x0F, 3200, 16, -1}, {0x8A, 100, 4, 1}, {0xC9, 50, 2, 0}, {0x04, 1, 16, -1}, {0x00, 0, 16, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(CwaBlock::rateFromCode(c.code), c.rate) << int(c.code);
        EXPECT_EQ(CwaBlock::rangeFromCode(c.code), c.range) << int(c.code);
        EXPECT_EQ(CwaFileHeader::rangeCodeFromG(c.range), c.rangeCode) << int(c.code);
        // The code is found again from the rate and range the header gives.
        EXPECT_EQ(CwaBlock::codeOf(c.rate, c.range), c.rate > 0 ? c.code : c.code & 0xC0) << int(c.code);
    }
}

TEST(CwaBlock, UnpacksPackedSamples)
{
    struct Case {
        int x, y, z, exponent;
        CwaBlock::Triplet expected;
    };
    // Each axis is the field times 2^exponent, halved, plus 512. In the first row 84 / 2 + 512 =
    // 554; in the last, at exponent 2, 10 * 4 / 2 + 512 = 532.
    const Case cases[] = {
        {84, 252, 52, 0, {554, 638, 538}},
        {-100, 0, 511, 0, {462, 512, 767}},
        {-512, 1, 100, 1, {1, 513, 612}},       // -1024 gives 0, which reads as 1
        {-512, 255, -300, 3, {1, 1023, 1}},     // beyond the code range: held at its ends
        {10, -10, 3, 2, {532, 492, 518}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CwaBlock::unpackSample(packSample(c.x, c.y, c.z, c.exponent)), c.expected) << c.x;
}

// Every field value of every axis at every exponent, a block at a time, against the plain
// arithmetic: the field's value times 2^exponent, halved toward minus infinity about the
// midpoint 512 and held within the codes 1-1023.
TEST(CwaBlock, UnpacksEveryFieldAtEveryExponent)
{
    const auto expected = [](int field, int exponent) {
        const int value = (field >= 512 ? field - 1024 : field) * (1 << exponent);
        // The floor matters for odd negative values: a field of -1 at exponent 0 gives
        // floor(511.5) = 511, where halving -1 by integer division first would give 512.
        const int halved = static_cast<int>(std::floor((value + 1024) / 2.0));
        return static_cast<std::uint16_t>(std::clamp(halved, 1, 1023));
    };
    std::vector<std::uint32_t> words;
    // y is x shifted by 341 and z is x reversed, so each axis still meets all 1,024 field values
    // at every exponent, while a mix-up of axes shows.
    for (int exponent = 0; exponent < 4; ++exponent)
        for (int f = 0; f < 1024; ++f)
            words.push_back(packSample(f, (f + 341) % 1024, 1023 - f, exponent));
    std::array<std::uint8_t, 512> bytes{};
    std::array<CwaBlock::Triplet, CwaBlock::MAX_PACKED_SAMPLES> out;
    for (std::size_t first = 0; first < words.size(); first += CwaBlock::MAX_PACKED_SAMPLES) {
        // 4,096 words make 34 full blocks and a last one of 16, after which out still holds older
        // triplets past n.
        const std::size_t n = std::min(CwaBlock::MAX_PACKED_SAMPLES, words.size() - first);
        for (std::size_t i = 0; i < n; ++i)
            put32(bytes.data() + CwaBlock::SAMPLES_AT + 4 * i, words[first + i]);
        CwaBlock(bytes.data()).unpackSamples(std::span<CwaBlock::Triplet>(out.data(), n));
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t w = words[first + i];
            const int exponent = static_cast<int>(w >> 30);
            const CwaBlock::Triplet want{expected(static_cast<int>(w & 0x3FF), exponent),
                                         expected(static_cast<int>((w >> 10) & 0x3FF), exponent),
                                         expected(static_cast<int>((w >> 20) & 0x3FF), exponent)};
            ASSERT_EQ(out[i], want) << "word " << std::hex << w;
            ASSERT_EQ(CwaBlock::unpackSample(w), want) << "word " << std::hex << w;
        }
    }
}

TEST(CwaBlock, BlockTimeValidityAndOffset)
{
    struct Case {
        std::uint32_t stamp;
        std::int16_t offset;
        bool valid;
        int second, millisecond;
    };
    // An offset of 50 samples at 100 Hz gives a time 0.5 s before the stamp, and -25 gives one
    // 0.25 s after it. The shifted time has to be valid too, so a stamp at the first second of
    // 2019 fails once it moves into 2018.
    const Case cases[] = {
        {packTime(2019, 2, 26, 10, 55, 6), 0, true, 6, 0},
        {packTime(2019, 2, 26, 10, 55, 6), 50, true, 5, 500},   // 50 samples at 100 Hz before the stamp
        {packTime(2019, 2, 26, 10, 55, 6), -25, true, 6, 250},
        {packTime(2018, 12, 31, 23, 59, 59), 0, false, 0, 0},
        {packTime(2035, 1, 1, 0, 0, 0), 0, false, 0, 0},
        {packTime(2020, 1, 1, 0, 60, 0), 0, false, 0, 0},       // minute 60
        {packTime(2021, 2, 29, 0, 0, 0), 0, false, 0, 0},       // no such day
        {packTime(2020, 0, 1, 0, 0, 0), 10, false, 0, 0},
        {packTime(2019, 1, 1, 0, 0, 0), 50, false, 0, 0},       // shifted into 2018
    };
    for (const Case& c : cases) {
        std::array<std::uint8_t, 512> bytes{};
        put32(bytes.data() + CwaBlock::TIMESTAMP_AT, c.stamp);
        bytes[CwaBlock::TIMESTAMP_OFFSET_AT] = static_cast<std::uint8_t>(c.offset & 0xFF);
        bytes[CwaBlock::TIMESTAMP_OFFSET_AT + 1] = static_cast<std::uint8_t>((c.offset >> 8) & 0xFF);
        const auto t = CwaBlock(bytes.data()).time(100);
        ASSERT_EQ(t.has_value(), c.valid) << c.stamp;
        if (t) {
            EXPECT_EQ(t->second, c.second);
            EXPECT_EQ(t->millisecond, c.millisecond);
        }
    }
}

TEST(CwaBlock, SampleWordsStayInsideTheBlock)
{
    std::vector<std::uint8_t> bytes(512, 0);
    put32(bytes.data() + 30 + 4 * 119, 0xDEADBEEF);
    const CwaBlock block(bytes.data());
    EXPECT_EQ(CwaBlock::MAX_PACKED_SAMPLES, 120u);
    EXPECT_EQ(block.sampleWord(119), 0xDEADBEEFu);
    // An index past the end gives the last word; unclamped, word 5000 would be read at byte 20,030
    // of a 512-byte buffer.
    EXPECT_EQ(block.sampleWord(5000), 0xDEADBEEFu);
}

TEST(CwaFileHeader, ChecksSignatureLengthAndFormat)
{
    auto header = [](std::uint8_t format) {
        std::vector<std::uint8_t> b(1024, 0);
        b[0] = 'M';
        b[1] = 'D';
        b[2] = 1020 & 0xFF;
        b[3] = 1020 >> 8;
        b[4] = format;
        b[5] = 0x0A;
        b[6] = 0x9A;
        // High half of the device id. 0xFFFF counts as not set and leaves 0x9A0A from bytes 5 and
        // 6, while a 2 here makes the id 0x29A0A.
        b[11] = 0xFF;
        b[12] = 0xFF;
        b[36] = 0x4A;
        b[41] = 45;
        return b;
    };
    // These formats are accepted with status 2. Format 0x01 below gives 7, and a wrong signature
    // or length gives 5.
    for (std::uint8_t format : {0x00, 0x17, 0xFF}) {
        const CwaFileHeader h = CwaFileHeader::read(header(format).data());
        EXPECT_EQ(h.status, 2);
        EXPECT_EQ(h.deviceId, 0x9A0Au);
        EXPECT_EQ(h.sampleRate, 100u);
        EXPECT_EQ(h.rangeCode, 2);
        EXPECT_EQ(h.firmwareVersion, 45);
    }
    EXPECT_EQ(CwaFileHeader::read(header(0x01).data()).status, 7);
    auto withHigh = header(0);
    withHigh[11] = 0x02;
    withHigh[12] = 0x00;
    EXPECT_EQ(CwaFileHeader::read(withHigh.data()).deviceId, 0x29A0Au);
    auto badSignature = header(0);
    badSignature[1] = 'X';
    EXPECT_EQ(CwaFileHeader::read(badSignature.data()).status, 5);
    auto badLength = header(0);
    badLength[2] = 0;
    EXPECT_EQ(CwaFileHeader::read(badLength.data()).status, 5);
}
