#pragma once
// Parameters of one accelerometer recording, copied into every object that decodes
// or chunks its samples.

#include <cstdint>

#include "core/parse/AccelSample.h"

namespace kiv {

struct AccelSectionSettings {
    static constexpr std::uint32_t kPayloadBytes8Bit = 252;
    static constexpr std::uint32_t kPayloadBytes10Bit = 248;
    static constexpr std::uint32_t kPayloadBytesExtended = 240;
    static constexpr std::uint32_t kDefaultSampleRate = 20;
    static constexpr std::uint32_t kDefaultCompressionCode = 7;

    std::uint32_t dataBytesPerSector = kPayloadBytes8Bit;
    std::uint32_t sampleRate = kDefaultSampleRate;
    std::uint32_t compressionCode = kDefaultCompressionCode;
    std::uint32_t axes = 3;
    std::int32_t bitsPerAxis = 8;
    std::uint32_t rangeG = 2;
    bool runCountPlusOne = false;
    bool threeByteSamples = false;
    bool interleavedMagnetometer = false;

    bool isTenBit() const { return bitsPerAxis == 10; }
    std::uint32_t bytesPerSample() const { return threeByteSamples ? 3u : (isTenBit() ? 4u : 3u); }
    std::uint32_t fullScale() const { return isTenBit() ? 1024u : 256u; }
    std::uint16_t maxCode() const { return isTenBit() ? 1023 : 255; }
    // Stands in for "the last good sample" before any sample was decoded: the logger lying flat.
    AccelSample blankSample() const
    {
        return isTenBit() ? AccelSample{512, 512, 640} : AccelSample{128, 128, 192};
    }
};

}  // namespace kiv
