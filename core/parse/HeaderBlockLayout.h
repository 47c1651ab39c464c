#pragma once
// Byte offsets of the 1024-byte header block at the start of every ".datx" file (and,
// cut to 1023 bytes, of legacy ".dat" files). Multi-byte numbers are little-endian.

#include <cstddef>

namespace kiv::header_block {

constexpr std::size_t kMarker = 0;             // "header"
constexpr std::size_t kMarkerLength = 6;
constexpr std::size_t kMarkerFill = 6;         // four 0xFF bytes
constexpr std::size_t kMarkerFillLength = 4;
constexpr std::size_t kSerialHundredThousands = 10;
constexpr std::size_t kSerialGroup2 = 11;
constexpr std::size_t kSerialGroup3 = 12;
constexpr std::size_t kSerialGroup4 = 13;
constexpr std::size_t kDeviceType = 14;
constexpr std::size_t kDeviceCode = 15;
constexpr std::size_t kAltSerialPrefix = 16;
constexpr std::size_t kFirmwareLow = 17;
constexpr std::size_t kAuxText1 = 18;
constexpr std::size_t kAuxText1Length = 17;
constexpr std::size_t kSampleRate = 35;
constexpr std::size_t kInfoFlag = 36;
constexpr std::size_t kCompression = 37;
constexpr std::size_t kRange = 38;             // bit 7: 10-bit samples
constexpr std::size_t kFirmwareHigh = 39;
constexpr std::size_t kSerialGroup1 = 40;
constexpr std::size_t kPayloadBytesPerSector = 41;  // uint16
constexpr std::size_t kExtendedPayload = 43;
constexpr std::size_t kAccelStuck = 44;
constexpr std::size_t kSetupNumber = 45;       // uint16
constexpr std::size_t kLastSectorFlag = 47;
constexpr std::size_t kStartTime = 256;        // hour, minute, second, day, month, year byte
constexpr std::size_t kStopTime = 262;         // same form
constexpr std::size_t kStartMode = 268;
constexpr std::size_t kSetupStartOffset = 269; // 24 bits
constexpr std::size_t kSetupDuration = 272;    // 24 bits
constexpr std::size_t kStopReason = 275;
constexpr std::size_t kStartSectorLow = 276;
constexpr std::size_t kStartSectorMiddle = 277;
constexpr std::size_t kStopSectorLow = 278;
constexpr std::size_t kStopSectorMiddle = 279;
constexpr std::size_t kSingleAxisFlag = 280;
constexpr std::size_t kLastSectorWordA = 281;  // uint16
constexpr std::size_t kLastSectorWordB = 283;  // uint16
constexpr std::size_t kRecordingStatusA = 285;
constexpr std::size_t kStatusByte = 286;
constexpr std::size_t kRecordingStatusB = 287;
constexpr std::size_t kWatchdogCount = 288;
constexpr std::size_t kLedFlashCount = 289;    // 24 bits
constexpr std::size_t kStartOffset = 292;      // uint32
constexpr std::size_t kTimeBase = 296;         // uint32
constexpr std::size_t kStopOffset = 300;       // uint32
constexpr std::size_t kStartSectorHigh = 309;
constexpr std::size_t kStopSectorHigh = 310;
constexpr std::size_t kFileCode = 512;
constexpr std::size_t kFileCodeLength = 8;
constexpr std::size_t kVersionText = 520;
constexpr std::size_t kVersionTextLength = 16;
constexpr std::size_t kAuxText2 = 552;
constexpr std::size_t kAuxText2Length = 16;
constexpr std::size_t kDownloadTime = 570;     // same form as the start
constexpr std::size_t kAuxText3 = 600;
constexpr std::size_t kAuxText3Length = 40;
constexpr std::size_t kAuxWord = 640;          // uint32
constexpr std::size_t kSetupHistory = 744;
constexpr std::size_t kSetupHistoryLength = 256;
constexpr std::size_t kEndMarker = 1012;       // "header end"
constexpr std::size_t kEndMarkerLength = 10;
constexpr std::size_t kEndMarkerZero = 1022;
constexpr std::size_t kLastByte = 1023;        // 0 or 0xFF; absent in legacy blocks

// Within each of the three date-times.
constexpr std::size_t kHour = 0;
constexpr std::size_t kMinute = 1;
constexpr std::size_t kSecond = 2;
constexpr std::size_t kDay = 3;
constexpr std::size_t kMonth = 4;
constexpr std::size_t kYear = 5;

// Setup-history entries within the setup-history area.
constexpr std::size_t kHistoryFirstEntry = 64;
constexpr std::size_t kHistoryEntryLength = 32;
constexpr std::size_t kHistoryEntryCount = 6;
constexpr std::size_t kEntryIndex = 0;
constexpr std::size_t kEntrySeconds = 1;       // uint32 since 2004-01-01
constexpr std::size_t kEntryValue = 5;         // uint16
constexpr std::size_t kEntryByte7 = 7;
constexpr std::size_t kEntryByte8 = 8;
constexpr std::size_t kEntryByte9 = 9;

}  // namespace kiv::header_block
