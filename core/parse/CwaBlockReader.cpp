#include "core/parse/CwaBlockReader.h"

#include <algorithm>

namespace kiv {

CwaBlockReader::CwaBlockReader(std::istream& in, std::streamoff dataStart, std::size_t blockCount)
    : in_(in), dataStart_(dataStart), blockCount_(blockCount)
{
}

CwaBlock CwaBlockReader::block(std::size_t b)
{
    if (b < first_ || b >= first_ + loaded_) {
        // Walking backwards the window ends at `b`, otherwise it starts there.
        const bool backwards = loaded_ > 0 && b < first_;
        load(backwards ? (b + 1 > WINDOW_BLOCKS ? b + 1 - WINDOW_BLOCKS : 0) : b);
    }
    return CwaBlock(window_.data() + (b - first_) * CwaBlock::BLOCK_BYTES);
}

void CwaBlockReader::load(std::size_t first)
{
    const std::size_t count = std::min(WINDOW_BLOCKS, blockCount_ - first);
    const std::size_t bytes = count * CwaBlock::BLOCK_BYTES;
    // Only as large as the blocks there are: a short file must not cost a full window.
    window_.resize(bytes);
    in_.clear();
    in_.seekg(dataStart_ + static_cast<std::streamoff>(first * CwaBlock::BLOCK_BYTES));
    in_.read(reinterpret_cast<char*>(window_.data()), static_cast<std::streamsize>(bytes));
    const auto got = static_cast<std::size_t>(std::max<std::streamsize>(in_.gcount(), 0));
    if (got < bytes) {
        std::fill(window_.begin() + static_cast<std::ptrdiff_t>(got), window_.end(), 0);
        failed_ = true;
    }
    first_ = first;
    loaded_ = count;
}

}  // namespace kiv
