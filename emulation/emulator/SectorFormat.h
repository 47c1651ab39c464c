#pragma once
// Where a logger puts things in one 256-byte memory sector. The payload (sample groups)
// starts at byte 0; the counter and battery bytes close every sector; the bytes between
// carry the model's sensor values.

#include <cstddef>
#include <cstdint>

namespace kiv::emulator {

struct SectorFormat {
    enum class Temperature {
        None,
        Bytes250And251,  // low byte at 250 (sectors whose payload ends at 248)
        Bytes241And242,  // low byte at 241 (extended payload)
    };

    std::size_t payloadBytes = 252;   // 252, 248 or 240
    std::size_t bytesPerSample = 3;   // 3 (8-bit) or 4 (10-bit: fourth byte = low bits)
    bool interleavedMagnetometer = false;  // accelerometer and magnetometer groups alternate
    bool runCountPlusOne = false;     // old firmware: a 3-byte run marker stands for count + 1
    Temperature temperature = Temperature::None;
    bool magnetometerAndBarometer = false;  // bytes 243-251 (extended payload)
    // Byte 255 carries the battery in even sectors and a temperature byte in odd ones.
    bool alternatingBatteryTemperature = false;
    // What the bytes between the payload and the counter that no sensor value takes read as.
    std::uint8_t unwrittenByte = 0xFF;
    // The rate whose sample periods the LED-flash counter counts, 64 to a flash, where it is
    // not the rate the samples are taken at; 0: the samples' own rate.
    std::uint8_t ledFlashRateHz = 0;

    std::size_t groups() const { return payloadBytes / bytesPerSample; }
};

}  // namespace kiv::emulator
