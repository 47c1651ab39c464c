/*
 * Converts text between UTF-8 and wide strings, rounds and splits floating-point numbers, measures
 * streams and reads the processor's brand text. The helpers keep no state. The brand text is
 * assembled through a query function passed in, so the assembly itself does not depend on the
 * processor it runs on.
 */
#include "core/parse/Utilities.h"

#include <boost/locale/encoding_utf.hpp>

#include <cmath>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace kiv {

namespace {

constexpr std::uint32_t kHighestExtendedLeafQuery = 0x80000000;
constexpr std::uint32_t kBrandLeaves[] = {0x80000002, 0x80000003, 0x80000004};
constexpr std::size_t kBrandBytesPerLeaf = 16;

CpuidRegisters queryCpuid([[maybe_unused]] std::uint32_t leaf)
{
    CpuidRegisters r{};
#if defined(__i386__) || defined(__x86_64__)
    __cpuid(leaf, r[0], r[1], r[2], r[3]);
#endif
    return r;
}

}  // namespace

std::wstring utf8ToWide(const std::string& text)
{
    return boost::locale::conv::utf_to_utf<wchar_t>(text, boost::locale::conv::skip);
}

std::string wideToUtf8(const std::wstring& text)
{
    return boost::locale::conv::utf_to_utf<char>(text, boost::locale::conv::skip);
}

int roundHalfAwayFromZero(float value)
{
    // Widening first keeps the sum exact: the float just below 0.5 plus 0.5 would round up to 1 in
    // float, but stays below 1 in double.
    return roundHalfAwayFromZero(static_cast<double>(value));
}

int roundHalfAwayFromZero(double value)
{
    // The cast truncates towards zero, so the half must carry the value's sign: -2.4 becomes -2.9
    // and then -2.
    return static_cast<int>(value >= 0 ? value + 0.5 : value - 0.5);
}

float fractionalPart(float value, float* integralPart)
{
    double whole = 0;
    const double fraction = std::modf(static_cast<double>(value), &whole);
    *integralPart = static_cast<float>(whole);
    return static_cast<float>(fraction);
}

std::uint32_t streamLength(std::istream& stream)
{
    // A failed earlier read would keep the seeks from working, so the state bits are cleared
    // first.
    stream.clear();
    stream.seekg(0, std::ios::beg);
    const auto begin = stream.tellg();
    stream.seekg(0, std::ios::end);
    const auto end = stream.tellg();
    stream.seekg(0, std::ios::beg);
    return static_cast<std::uint32_t>(end - begin);
}

std::string processorBrandFromLeaves(const std::function<CpuidRegisters(std::uint32_t leaf)>& query)
{
    if (query(kHighestExtendedLeafQuery)[0] < kBrandLeaves[2]) {
        return {};
    }
    // Three leaves of 16 bytes plus one zero byte make 49, so the text is terminated even if the
    // leaves fill all 48.
    char buffer[sizeof kBrandLeaves / sizeof kBrandLeaves[0] * kBrandBytesPerLeaf + 1] = {};
    std::size_t offset = 0;
    for (const std::uint32_t leaf : kBrandLeaves) {
        const CpuidRegisters r = query(leaf);
        std::memcpy(buffer + offset, r.data(), kBrandBytesPerLeaf);
        offset += kBrandBytesPerLeaf;
    }
    return buffer;
}

std::string getProcessorBrandString()
{
#if defined(__i386__) || defined(__x86_64__)
    if (__get_cpuid_max(kHighestExtendedLeafQuery, nullptr) == 0) {
        return {};
    }
    return processorBrandFromLeaves(queryCpuid);
#else
    return {};
#endif
}

}  // namespace kiv
