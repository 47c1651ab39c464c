#pragma once
// Finds where the sample bytes of an accelerometer section end and the sensor trailer
// begins: after the "tail" marker, or, in files without one, from the stop sector.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kiv {

class DatxHeader;

class EndOfAcclerometerDataSectionFinder {
public:
    struct Result {
        std::size_t dataEnd = 0;       // index of the last data byte
        std::size_t trailerStart = 0;  // offset of the first trailer byte from the data start
    };

    // `bytes` must not be empty.
    Result locateDataEndByTail(const std::vector<std::uint8_t>& bytes, const DatxHeader& header) const;

    std::uint32_t bytesPerSample = 3;
    std::uint32_t dataBytesPerSector = 252;
};

}  // namespace kiv
