#pragma once
// Test fixtures: accelerometer sample bytes in the logger's sector format, made from a few
// readable slots or from a signal that is compressed into runs the way the logger does it.

#include <cstdint>
#include <vector>

#include "core/parse/AccelSample.h"

namespace kiv::test {

struct Slot {
    AccelSample sample{};
    std::uint32_t run = 0;  // non-zero: a run marker of this many repetitions
};

inline Slot S(std::uint16_t x, std::uint16_t y, std::uint16_t z) { return {{x, y, z}, 0}; }
inline Slot R(std::uint32_t repetitions) { return {{0, 0, 0}, repetitions}; }

// 8-bit slots are three bytes; a run marker is 0, 0, count.
inline void putSlot8(std::vector<std::uint8_t>& out, const Slot& s)
{
    if (s.run != 0)
        out.insert(out.end(), {0, 0, static_cast<std::uint8_t>(s.run)});
    else
        out.insert(out.end(), {static_cast<std::uint8_t>(s.sample[0]), static_cast<std::uint8_t>(s.sample[1]),
                               static_cast<std::uint8_t>(s.sample[2])});
}

// 10-bit slots are four bytes: the high eight bits of each axis, then their low bits packed
// two by two; a run marker is 0, 0, 0, count.
inline void putSlot10(std::vector<std::uint8_t>& out, const Slot& s)
{
    if (s.run != 0) {
        out.insert(out.end(), {0, 0, 0, static_cast<std::uint8_t>(s.run)});
        return;
    }
    const auto& v = s.sample;
    out.insert(out.end(), {static_cast<std::uint8_t>(v[0] >> 2), static_cast<std::uint8_t>(v[1] >> 2),
                           static_cast<std::uint8_t>(v[2] >> 2),
                           static_cast<std::uint8_t>((v[0] & 3) | (v[1] & 3) << 2 | (v[2] & 3) << 4)});
}

inline std::vector<std::uint8_t> slotBytes(const std::vector<Slot>& slots, bool tenBit)
{
    std::vector<std::uint8_t> out;
    for (const Slot& s : slots)
        tenBit ? putSlot10(out, s) : putSlot8(out, s);
    return out;
}

// Repeated samples become the sample and run markers of at most `maxRun` repetitions.
inline std::vector<Slot> loggerSlots(const std::vector<AccelSample>& signal, std::uint32_t maxRun = 255)
{
    std::vector<Slot> slots;
    for (std::size_t i = 0; i < signal.size();) {
        std::size_t j = i + 1;
        while (j < signal.size() && signal[j] == signal[i])
            ++j;
        slots.push_back({signal[i], 0});
        for (std::size_t left = j - i - 1; left > 0;) {
            const std::size_t run = left < maxRun ? left : maxRun;
            slots.push_back(R(static_cast<std::uint32_t>(run)));
            left -= run;
        }
        i = j;
    }
    return slots;
}

// A signal of `count` samples: still stretches of `still` samples (a posture held) between
// moving stretches of `moving` samples, as a wrist logger sees a day.
inline std::vector<AccelSample> postureSignal(std::size_t count, std::size_t still, std::size_t moving, bool tenBit)
{
    const std::uint16_t scale = tenBit ? 4 : 1;
    std::vector<AccelSample> signal;
    signal.reserve(count);
    std::uint32_t seed = 12345;
    const auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (std::size_t posture = 0; signal.size() < count; ++posture) {
        const AccelSample held{static_cast<std::uint16_t>((100 + posture % 7 * 9) * scale),
                               static_cast<std::uint16_t>((120 + posture % 5 * 11) * scale),
                               static_cast<std::uint16_t>((180 - posture % 3 * 13) * scale)};
        for (std::size_t i = 0; i < still && signal.size() < count; ++i)
            signal.push_back(held);
        for (std::size_t i = 0; i < moving && signal.size() < count; ++i)
            signal.push_back({static_cast<std::uint16_t>((60 + next() % 130) * scale + next() % scale),
                              static_cast<std::uint16_t>((60 + next() % 130) * scale + next() % scale),
                              static_cast<std::uint16_t>((60 + next() % 130) * scale + next() % scale)});
    }
    return signal;
}

}  // namespace kiv::test
