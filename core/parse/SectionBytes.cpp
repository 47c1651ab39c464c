/*
 * Loads the rest of a section all or nothing: a failed position query, an empty remainder or a
 * short read returns false with `bytes` empty.
 */
#include "core/parse/SectionBytes.h"

#include "core/parse/HugePageHint.h"

namespace kiv {

bool readSectionBytes(std::istream& in, std::uint32_t fileLength, std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    const std::streamoff position = in.tellg();
    if (position < 0 || position >= static_cast<std::streamoff>(fileLength)) {
        return false;
    }
    // The check above keeps this difference positive, so the cast cannot wrap.
    const auto length = static_cast<std::size_t>(fileLength - position);
    reserveWithHugePages(bytes, length);
    bytes.resize(length);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (static_cast<std::size_t>(in.gcount()) != bytes.size()) {
        bytes.clear();
        return false;
    }
    return true;
}

}  // namespace kiv
