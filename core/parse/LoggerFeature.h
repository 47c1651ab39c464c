#pragma once
// What a logger's firmware may or may not do, by model and firmware version (LoggerModels).

namespace kiv {

enum class LoggerFeature {
    // Its sectors carry a temperature value.
    Temperature,
    // Its battery byte alternates with the temperature from record to record.
    AlternatingBattery,
    // It can record at 8 bits per axis.
    EightBitSamples,
    // It keeps a setup history in EEPROM that the "E" command reads.
    Eeprom,
    // It records the magnetometer, at a fixed rate.
    Magnetometer,
    // Its sectors alternate accelerometer and magnetometer sample groups (firmware made for
    // the loggers with a magnetometer).
    InterleavedSampleGroups,
    // A 3-byte run marker stands for exactly its count (older firmware: count + 1).
    ExactRunCount,
    // It answers the direct sector read; older firmware only streams its sectors.
    DirectSectorRead,
    // Its recording-information reply has the info flag in a byte of its own (older
    // firmware packs it elsewhere).
    InfoFlagByte,
    // Its recording-information reply carries a second status byte (older firmware only).
    SecondStatusByte,
};

}  // namespace kiv
