#pragma once
// Axivity ".cwa" files made by code: a header block and 512-byte data blocks of packed
// 10-bit samples.

#include <cstdint>
#include <string>
#include <vector>

namespace kiv::test {

inline void putLE(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline std::uint32_t cwaTime(int year, int month, int day, int hour, int minute, int second)
{
    return (static_cast<std::uint32_t>(year - 2000) << 26) | (static_cast<std::uint32_t>(month) << 22) |
           (static_cast<std::uint32_t>(day) << 17) | (static_cast<std::uint32_t>(hour) << 12) |
           (static_cast<std::uint32_t>(minute) << 6) | static_cast<std::uint32_t>(second);
}

inline std::uint32_t cwaSample(int x, int y, int z, int exponent = 0)
{
    auto f = [](int v) { return static_cast<std::uint32_t>(v) & 0x3FF; };
    return (static_cast<std::uint32_t>(exponent) << 30) | (f(z) << 20) | (f(y) << 10) | f(x);
}

inline std::vector<std::uint8_t> cwaHeader(std::uint8_t rateCode = 0x4A, std::uint8_t format = 0x00)
{
    std::vector<std::uint8_t> h(1024, 0);
    h[0] = 'M';
    h[1] = 'D';
    putLE(h, 2, 1020, 2);
    h[4] = format;
    putLE(h, 5, 39434, 2);
    putLE(h, 11, 0xFFFF, 2);
    h[36] = rateCode;
    h[41] = 45;
    return h;
}

// Sets the last word of the `n` bytes of a block so that all its words sum to zero, as the
// logger does.
inline void sealCwaBlock(std::uint8_t* b, std::size_t n)
{
    std::uint16_t sum = 0;
    for (std::size_t at = 0; at + 2 < n; at += 2)
        sum = static_cast<std::uint16_t>(sum + (b[at] | (b[at + 1] << 8)));
    const auto seal = static_cast<std::uint16_t>(-sum);
    b[n - 2] = static_cast<std::uint8_t>(seal & 0xFF);
    b[n - 1] = static_cast<std::uint8_t>(seal >> 8);
}

inline void sealCwaBlock(std::vector<std::uint8_t>& b)
{
    sealCwaBlock(b.data(), b.size());
}

struct CwaBlockFields {
    std::uint32_t time = cwaTime(2021, 5, 6, 7, 8, 9);
    std::int16_t offset = 0;
    std::uint8_t rateCode = 0x4A;
    std::uint8_t format = 0x30;  // three axes, packed samples
    std::uint16_t count = 120;
};

// A block whose samples all come from `word(i)`, with a valid checksum.
template <typename Word>
std::vector<std::uint8_t> cwaBlock(const CwaBlockFields& s, Word word)
{
    std::vector<std::uint8_t> b(512, 0);
    b[0] = 'A';
    b[1] = 'X';
    putLE(b, 2, 508, 2);
    putLE(b, 14, s.time, 4);
    b[24] = s.rateCode;
    b[25] = s.format;
    putLE(b, 26, static_cast<std::uint16_t>(s.offset), 2);
    putLE(b, 28, s.count, 2);
    for (std::size_t i = 0; i < 120; ++i)
        putLE(b, 30 + 4 * i, word(i), 4);
    sealCwaBlock(b);
    return b;
}

inline std::string joinBytes(const std::vector<std::vector<std::uint8_t>>& parts)
{
    std::string out;
    for (const auto& p : parts)
        out.append(p.begin(), p.end());
    return out;
}

}  // namespace kiv::test
