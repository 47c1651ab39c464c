#pragma once
// The logger's one-byte command protocol as the logger sees it: every request byte, the
// parameter bytes that follow it and the length of the reply it sends back. Multi-byte
// numbers are little-endian unless a constant says otherwise.

#include <cstddef>
#include <cstdint>

namespace kiv::emulator::protocol {

// Line settings. Commands are understood at the command speed only; sectors stream at
// the download speed while the host holds DTR raised.
inline constexpr std::uint32_t kCommandBaud = 19200;
inline constexpr std::uint32_t kDownloadBaud = 2000000;
inline constexpr std::uint16_t kFlowDtrDsr = 0x0200;

// Handshake: "c" is answered "a" (ready) or "K" plus a 13-byte record (busy recording).
inline constexpr std::uint8_t kConnect = 'c';
inline constexpr std::uint8_t kReplyReady = 'a';
inline constexpr std::uint8_t kReplyRecording = 'K';
inline constexpr std::size_t kRecordingRecordBytes = 13;
// Ends the session; the logger ignores everything but "c" until the next handshake.
inline constexpr std::uint8_t kDisconnect = 'd';
// Serial write-back to a recording logger: five digit bytes, no reply.
inline constexpr std::uint8_t kWriteSerial = 'C';
inline constexpr std::size_t kWriteSerialParamBytes = 5;

// Identity and status.
inline constexpr std::uint8_t kReadDeviceTime = 'u';
inline constexpr std::size_t kDeviceTimeReplyBytes = 8;
inline constexpr std::uint8_t kReadCompatibility = 'v';
inline constexpr std::size_t kCompatibilityReplyBytes = 2;  // + firmware high byte for some codes
inline constexpr std::uint8_t kReadBattery = 'r';
inline constexpr std::size_t kBatteryReplyBytes = 2;
inline constexpr std::uint8_t kReadSerialNumber = 'n';
inline constexpr std::size_t kSerialNumberReplyBytes = 6;
inline constexpr std::uint8_t kReadAccelerations = 'l';
inline constexpr std::size_t kAccelerationsReplyBytes = 10;
inline constexpr std::uint8_t kAccelerationsMarker = 0xFF;  // the three axis bytes follow it
// "t" is acknowledged with one byte; then the host sends the four time bytes.
inline constexpr std::uint8_t kSetDeviceTime = 't';
inline constexpr std::size_t kSetDeviceTimeAckBytes = 1;
inline constexpr std::size_t kSetDeviceTimeParamBytes = 4;

// Recording information.
inline constexpr std::uint8_t kReadLastSector = 'o';
inline constexpr std::size_t kLastSectorReplyBytes = 256;
inline constexpr std::uint8_t kReadParameters = 'g';
inline constexpr std::size_t kParameterBlockBytes = 32;
inline constexpr std::uint8_t kReadFileCode = 'z';
inline constexpr std::size_t kFileCodeBytes = 8;
inline constexpr std::uint8_t kReadStopSector = 'j';
inline constexpr std::size_t kStopSectorReplyBytes = 3;
inline constexpr std::uint8_t kReadRecordingInfo = 'x';
inline constexpr std::size_t kRecordingInfoReplyBytes = 32;
inline constexpr std::uint8_t kReadMagOffsets = 'm';
inline constexpr std::size_t kMagOffsetsReplyBytes = 6;
inline constexpr std::uint8_t kReadEeprom = 'H';
inline constexpr std::size_t kEepromReplyBytes = 256;

// Bad-stop recovery.
inline constexpr std::uint8_t kReadStopSectorBadStop = 'i';
inline constexpr std::size_t kBadStopSectorReplyBytes = 3;
// "O" + sector number (3 bytes, most significant first): one sector at command speed.
inline constexpr std::uint8_t kReadSectorDirect = 'O';
inline constexpr std::size_t kReadSectorDirectParamBytes = 3;

// "s" + start sector + stop sector (3 bytes each): sectors stream at download speed.
inline constexpr std::uint8_t kStreamSectors = 's';
inline constexpr std::size_t kStreamSectorsParamBytes = 6;

// Programming.
inline constexpr std::uint8_t kWriteFileCode = 'w';  // + 8 characters, echoed back
inline constexpr std::uint8_t kWriteStartBlock = 'p';  // + 12 bytes, echoed back
inline constexpr std::size_t kStartBlockBytes = 12;
inline constexpr std::uint8_t kCommitProgramming = 0x00;  // sent after the start block echo

// Tagged commands: "KIVT" then one sub-command byte.
inline constexpr char kTag[] = "KIVT";
inline constexpr std::size_t kTagBytes = 4;
inline constexpr std::uint8_t kTagSetParameters = 'f';  // + the 32-byte parameter block
inline constexpr std::uint8_t kTagSetDownloaded = 'Y';  // no reply

// Memory.
inline constexpr std::size_t kSectorBytes = 256;
inline constexpr std::uint8_t kErased = 0xFF;
// Sector trailer: LED-flash counter (bytes 252-254, most significant first), then the
// battery (or status) byte.
inline constexpr std::size_t kSectorCounterOffset = 252;
inline constexpr std::size_t kSectorBatteryOffset = 255;
inline constexpr std::uint32_t kSamplesPerLedFlash = 64;

// Device clock: seconds since 2004-01-01 00:00:00, kept modulo this period.
inline constexpr std::uint32_t kClockPeriodSeconds = 268435455;

}  // namespace kiv::emulator::protocol
