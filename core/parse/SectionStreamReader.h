#pragma once
// Reads a data section's bytes from the stream's position up to the file length.

#include <cstdint>
#include <istream>
#include <vector>

namespace kiv {

// The bytes from the current position up to `fileLength`, as many as the stream really
// holds (a length that claims more gives fewer bytes, never stale ones).
std::vector<std::uint8_t> readRestOfSection(std::istream& in, std::uint32_t fileLength);

}  // namespace kiv
