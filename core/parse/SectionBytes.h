#pragma once

#include <cstdint>
#include <istream>
#include <vector>

namespace kiv {

// Reads every byte from the stream's position up to `fileLength` into `bytes`. False when
// the position lies beyond `fileLength`, nothing is there, or the stream ends early.
bool readSectionBytes(std::istream& in, std::uint32_t fileLength, std::vector<std::uint8_t>& bytes);

}  // namespace kiv
