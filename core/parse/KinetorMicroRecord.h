#pragma once
// One 15-second record of a KinetorMicro logger, or a gap record standing for a clock jump.

#include <array>
#include <cstdint>

namespace kiv {

struct KinetorMicroRecord {
    static constexpr std::size_t kRecordBytes = 21;
    static constexpr std::size_t kSeconds = 15;

    std::uint8_t gapFlag = 0;
    std::int32_t duration = 0;
    std::int32_t steps = 0;
    std::array<std::uint16_t, kSeconds> stepsPerSecond{};
    std::array<std::int32_t, kSeconds> secondCodes{};
    std::array<bool, kSeconds> uprightFlags{};
    std::uint16_t meanX = 0;
    std::uint16_t meanY = 0;
    std::uint16_t meanZ = 0;
    std::int32_t absSumDiff = 0;
    std::int32_t byte19Value = 0;
    std::int32_t byte20Value = 0;

    static KinetorMicroRecord decode(const std::uint8_t* bytes);
    // A gap keeps the posture and byte 20 of the record before it (`previous` may be null).
    static KinetorMicroRecord gap(std::int32_t seconds, const KinetorMicroRecord* previous);
};

}  // namespace kiv
