#pragma once
// The fields this system takes from the 1024-byte header of an Axivity ".cwa" file.

#include <cstdint>

namespace kiv {

struct CwaFileHeader {
    static constexpr std::size_t HEADER_BYTES = 1024;
    // Parse results in the file reader's status codes.
    static constexpr int OK = 2;
    static constexpr int BAD_HEADER = 5;
    static constexpr int BAD_FORMAT = 7;

    int status = BAD_HEADER;
    std::uint32_t deviceId = 0;
    unsigned sampleRate = 0;
    unsigned rangeG = 0;
    int rangeCode = -1;
    int firmwareVersion = 0;

    // `bytes` must hold HEADER_BYTES bytes.
    static CwaFileHeader read(const std::uint8_t* bytes);
    // 0, 1, 2 for 2, 4, 8 g; -1 for anything else.
    static int rangeCodeFromG(unsigned g);
};

}  // namespace kiv
