#pragma once
// One 15-second summary record of a KIV8 or LapTAC logger, or a gap record that the
// timing correction inserts where the logger's clock jumped.

#include <array>
#include <cstdint>

namespace kiv {

struct Kiv8SectionRecord {
    static constexpr std::size_t kSlotBytes = 16;
    static constexpr int kSecondsPerRecord = 15;
    static constexpr int kPostureNoData = 4;

    std::int32_t steps = 0;
    float steppingSeconds = 0.0f;
    std::int32_t byte2Value = 0;
    std::int32_t postureCode = 0;
    std::uint8_t steppingAtStart = 0;
    std::uint8_t hapticEvent = 0;
    std::uint8_t engagementEvent = 0;
    std::int32_t epochSeconds = 1;
    std::int32_t epochs = kSecondsPerRecord;
    std::int32_t word10Value = 0;
    std::uint16_t meanX = 0;
    std::uint16_t meanY = 0;
    std::uint16_t meanZ = 0;
    std::int32_t absSumDiff = 0;
    std::array<std::uint8_t, 15> perSecondCodes{};

    // Decodes one 16-byte record slot of a page.
    static Kiv8SectionRecord fromSlot(const std::uint8_t* slot);
    // A record standing for `seconds` without data.
    static Kiv8SectionRecord gap(std::int32_t seconds);
    // A slot whose first seven bytes are erased memory holds no record.
    static bool isEmptySlot(const std::uint8_t* slot);

    std::int32_t durationSeconds() const { return epochs * epochSeconds; }
};

}  // namespace kiv
