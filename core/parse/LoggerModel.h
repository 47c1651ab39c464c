#pragma once
// One model of logger, as the recording files and the device connection know it: one row of
// LoggerModels. A model is a device code as a device type carries it (code 17 is made both
// as an MK4 and as a Micro).

#include <cstdint>
#include <memory>
#include <string_view>

#include "core/parse/KivDeviceType.h"

namespace kiv {

class DatxDataSection;

// The rows of LoggerModels name only what differs from the defaults here; a member without a
// default draws gcc's missing-initializer warning in every row that leaves it out.
struct LoggerModel {
    using SectionMaker = std::unique_ptr<DatxDataSection> (*)();

    std::string_view name;
    KivDeviceType family = KIV_DEVICE_UNKNOWN;
    // The connection manager's list that holds it (the mK3s have two, 5 and 6).
    int listSlot = 7;
    // The header's generic device type.
    int deviceType = -1;
    // The model code of the compatibility ("v") reply and of the header.
    int deviceCode = -1;
    // The CSV download log's "Device type" column; empty for most models.
    std::string_view logText{};
    // The log records' device type text, which they give by device type: the text of the
    // type's first row counts.
    std::string_view recordText{};
    // Before the number in the serial text; "VP" replaces it on request where allowed.
    std::string_view serialPrefix = "MK";
    bool altSerialPrefixAllowed = true;
    // The serial number keeps only its last six digits.
    bool serialBelowMillion = false;
    // FTDI EEPROM identity: the description code, and what the production code contains.
    // Empty when the enumeration does not recognise the model.
    std::string_view ftdiDescriptionCode{};
    std::string_view productionCodePart{};
    // Older loggers of the family carry this production code as their whole serial text.
    std::string_view legacySerialPart{};
    // The recording's data section; null for the accelerometer section.
    SectionMaker makeSection = nullptr;
    // Only the x axis (no sensor trailer).
    bool singleAxis = false;
    // The compatibility reply carries a third byte, the firmware's high byte.
    bool sendsFirmwareHighByte = false;
    // Records at 10 bits whatever its parameter reply says (and so its header block).
    bool alwaysTenBit = false;
    // Its header block stands for 10 bits whatever the range byte says.
    bool tenBitHeader = false;
    // Its parameter reply may ask for the extended sector payload (magnetometer and barometer).
    bool extendedPayloadPossible = false;
    // The payload bytes per sector that a new device's header starts with; 0 leaves the default.
    int initialPayloadBytes = 0;
    // Quirks of the ROQ3S: its data section has no end marker, its file no "tail", its last
    // sector is not taken, and its serial-number reply is one byte short.
    bool noEndMarker = false;
    bool noTail = false;
    bool shortStop = false;
    bool shortSerialReply = false;
    // Seconds it needs after streaming sectors before it takes commands again.
    int streamRecoverySeconds = 0;
    // The download log shows the recording's start, duration and start and stop conditions.
    bool logsRecordingTimes = true;
};

}  // namespace kiv
