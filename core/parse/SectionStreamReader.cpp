/*
 * Loads the rest of a section in one read, accepting a short read as a shorter result.
 */
#include "core/parse/SectionStreamReader.h"

namespace kiv {

std::vector<std::uint8_t> readRestOfSection(std::istream& in, std::uint32_t fileLength)
{
    const std::streamoff position = in.tellg();
    if (position < 0 || position >= static_cast<std::streamoff>(fileLength))
        return {};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(fileLength - position));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Cuts off the zero-filled tail that a short read leaves.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

}  // namespace kiv
