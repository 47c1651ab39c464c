/*
 * Checks the small helpers for rounding, stream length, text conversion, processor brand and
 * locale against fixed values. The brand tests pass a function in place of the CPUID instruction,
 * so their results don't depend on the machine; only the last brand test asks the real processor.
 */
#include "core/parse/Utilities.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace kiv {
namespace {

TEST(UtilitiesTest, RoundsHalvesAwayFromZero)
{
    struct {
        double value;
        int rounded;
    } const cases[] = {{2.5, 3}, {-2.5, -3}, {0.49999, 0}, {-0.49999, 0}, {1.4999, 1}, {-7.5, -8}, {0.0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(roundHalfAwayFromZero(c.value), c.rounded) << c.value;
        EXPECT_EQ(roundHalfAwayFromZero(static_cast<float>(c.value)), c.rounded) << c.value;
    }
}

TEST(UtilitiesTest, FractionalPartKeepsTheSign)
{
    float whole = 0;
    EXPECT_FLOAT_EQ(fractionalPart(-2.75f, &whole), -0.75f);
    EXPECT_FLOAT_EQ(whole, -2.0f);
    EXPECT_FLOAT_EQ(fractionalPart(3.25f, &whole), 0.25f);
    EXPECT_FLOAT_EQ(whole, 3.0f);
}

TEST(UtilitiesTest, StreamLengthRewindsTheStream)
{
    std::istringstream empty("");
    EXPECT_EQ(streamLength(empty), 0u);
    EXPECT_EQ(empty.tellg(), 0);

    std::istringstream data("0123456789");
    // Starts in the middle to show that the length covers the whole stream, 10 and not the 6
    // characters left, and that the position ends at 0 and not back at 4.
    data.seekg(4);
    EXPECT_EQ(streamLength(data), 10u);
    EXPECT_EQ(data.tellg(), 0);
}

TEST(UtilitiesTest, Utf8BecomesWideText)
{
    EXPECT_EQ(utf8ToWide(""), L"");
    EXPECT_EQ(utf8ToWide("recording"), L"recording");
    EXPECT_EQ(utf8ToWide("M\xC3\xBCller \xE2\x82\xAC"), L"M\u00FCller \u20AC");
}

TEST(UtilitiesTest, WideTextBecomesUtf8)
{
    EXPECT_EQ(wideToUtf8(L""), "");
    EXPECT_EQ(wideToUtf8(L"M\u00FCller \u20AC"), "M\xC3\xBCller \xE2\x82\xAC");
    // The character beyond U+FFFF takes two units where wchar_t has 16 bits and one where it has
    // 32; the round trip holds for both widths.
    EXPECT_EQ(wideToUtf8(utf8ToWide("day \xF0\x9F\x98\x80 1")), "day \xF0\x9F\x98\x80 1");
}

// Copies exactly 16 bytes into the four registers, so the literal must have that many, its closing
// zero included.
CpuidRegisters leafText(const char* sixteen)
{
    CpuidRegisters r{};
    std::memcpy(r.data(), sixteen, 16);
    return r;
}

TEST(UtilitiesTest, BrandTextIsCutAtTheFirstZeroByte)
{
    const auto fullBrand = [](std::uint32_t leaf) -> CpuidRegisters {
        switch (leaf) {
        // Leaf 0x80000000 reports the highest extended leaf. The brand needs the three leaves up
        // to 0x80000004, 16 characters from each.
        case 0x80000000: return {0x80000004, 0, 0, 0};
        case 0x80000002: return leafText("Example CPU mode");
        case 0x80000003: return leafText("l 9000 @ 3.40GHz");
        case 0x80000004: return leafText("\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0");
        default: return {};
        }
    };
    EXPECT_EQ(processorBrandFromLeaves(fullBrand), "Example CPU model 9000 @ 3.40GHz");

    // Three leaves without a zero byte give 3 * 16 = 48 characters, so the end of the text has to
    // come from the length and not from a terminator.
    const auto fortyEight = [](std::uint32_t leaf) -> CpuidRegisters {
        return leaf == 0x80000000 ? CpuidRegisters{0x80000008, 0, 0, 0} : leafText("ABCDEFGHIJKLMNOP");
    };
    EXPECT_EQ(processorBrandFromLeaves(fortyEight).size(), 48u);

    // The highest leaf lies below 0x80000004, so the brand is empty even though this function
    // answers any leaf it is asked for.
    const auto noBrandLeaves = [](std::uint32_t) -> CpuidRegisters { return {0x80000001, 0, 0, 0}; };
    EXPECT_EQ(processorBrandFromLeaves(noBrandLeaves), "");
}

TEST(UtilitiesTest, ThisProcessorsBrandIsPrintableText)
{
    for (const char c : getProcessorBrandString()) {
        // Without the cast, a byte above 0x7F would be negative where char is signed. An empty
        // brand passes, as the loop then has nothing to check.
        EXPECT_GE(static_cast<unsigned char>(c), 0x20);
    }
}

TEST(UtilitiesTest, GlobalLocaleCanBeInstalled)
{
    // A default-constructed locale is a copy of the current global one; putting it back keeps the
    // change from reaching later tests.
    const std::locale before;
    EXPECT_NO_THROW(initGlobalLocale());
    std::locale::global(before);
}

}  // namespace
}  // namespace kiv
