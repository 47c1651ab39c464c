#pragma once
// Small helpers shared by every layer.

#include <array>
#include <cstdint>
#include <functional>
#include <istream>
#include <string>

namespace kiv {

// UTF-8 to wide text. Invalid sequences are dropped; an empty input gives an empty result.
std::wstring utf8ToWide(const std::string& text);
// Wide text to UTF-8, for log lines and export cells. Invalid code points are dropped.
std::string wideToUtf8(const std::wstring& text);

// Rounds halves away from zero: 2.5 -> 3, -2.5 -> -3. The sum is formed in double precision.
int roundHalfAwayFromZero(float value);
int roundHalfAwayFromZero(double value);

// Splits `value` like modf: returns the fractional part and stores the integral part; both
// carry the sign of `value`.
float fractionalPart(float value, float* integralPart);

inline constexpr std::uint32_t kBytesPerKilobyte = 1024;
// Whole kilobytes, a started one counted.
inline constexpr std::uint64_t kilobytesRoundedUp(std::uint64_t bytes)
{
    return (bytes + kBytesPerKilobyte - 1) / kBytesPerKilobyte;
}

// Length of the whole stream in bytes; the stream is left at position 0.
std::uint32_t streamLength(std::istream& stream);

// The processor's brand text, empty where the processor gives none.
std::string getProcessorBrandString();

// Registers of one processor identification leaf, in the order A, B, C, D.
using CpuidRegisters = std::array<std::uint32_t, 4>;
// Assembles the brand text from identification leaves; `query` answers one leaf.
std::string processorBrandFromLeaves(const std::function<CpuidRegisters(std::uint32_t leaf)>& query);

// Installs the system's default locale as the process-wide global locale. Call once at
// start-up, before other threads use locales.
void initGlobalLocale();

}  // namespace kiv
