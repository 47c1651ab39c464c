#pragma once
// Gives access to the data blocks of a ".cwa" file through a window of a few thousand
// blocks, read from the stream as needed: the reader walks forward through the recording
// and looks at a few blocks near either end, so nothing needs the whole file in memory.

#include <cstdint>
#include <istream>
#include <vector>

#include "core/parse/CwaBlock.h"

namespace kiv {

class CwaBlockReader {
public:
    static constexpr std::size_t WINDOW_BLOCKS = 2048;

    // `dataStart` is the stream position of block 0.
    CwaBlockReader(std::istream& in, std::streamoff dataStart, std::size_t blockCount);

    std::size_t blockCount() const { return blockCount_; }
    // Block `b` (below blockCount). A block the stream cannot deliver reads as zero bytes
    // and marks the reader failed.
    CwaBlock block(std::size_t b);
    bool failed() const { return failed_; }

private:
    void load(std::size_t first);

    std::istream& in_;
    std::streamoff dataStart_;
    std::size_t blockCount_;
    std::vector<std::uint8_t> window_;
    std::size_t first_ = 0;
    std::size_t loaded_ = 0;
    bool failed_ = false;
};

}  // namespace kiv
