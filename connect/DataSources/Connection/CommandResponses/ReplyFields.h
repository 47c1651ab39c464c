#pragma once
// Multi-byte numbers in logger replies. All unsigned; "le" least significant byte first,
// "be" most significant first.

#include <cstdint>

namespace kiv::reply_fields {

inline std::uint32_t le16(const std::uint8_t* b) { return b[0] | (std::uint32_t(b[1]) << 8); }
inline std::uint32_t le24(const std::uint8_t* b) { return le16(b) | (std::uint32_t(b[2]) << 16); }
inline std::uint32_t le32(const std::uint8_t* b) { return le24(b) | (std::uint32_t(b[3]) << 24); }
inline std::uint32_t be24(const std::uint8_t* b)
{
    return (std::uint32_t(b[0]) << 16) | (std::uint32_t(b[1]) << 8) | b[2];
}

}  // namespace kiv::reply_fields
