#pragma once
// The logger's one-byte command protocol as the logger sees it: every request byte, the
// parameter bytes that follow it and the length of the reply it sends back. Multi-byte
// numbers are little-endian unless a constant says otherwise.

#include <cstddef>
#include <cstdint>

namespace kiv::emulator::protocol {

// Line settings. Commands are understood at the command speed only; sectors stream at
// the download speed while the host holds DTR raised.
inline constexpr std::uint32_t CommandBaud = 19200;
inline constexpr std::uint32_t DownloadBaud = 2000000;
inline constexpr std::uint16_t FlowDtrDsr = 0x0200;

// Handshake: "c" is answered "a" (ready) or "K" plus a 13-byte record (busy recording).
inline constexpr std::uint8_t Connect = 'c';
inline constexpr std::uint8_t ReplyReady = 'a';
inline constexpr std::uint8_t ReplyRecording = 'K';
inline constexpr std::size_t RecordingRecordBytes = 13;
// Ends the session; the logger ignores everything but "c" until the next handshake.
inline constexpr std::uint8_t Disconnect = 'd';
// Serial write-back to a recording logger: five digit bytes, no reply.
inline constexpr std::uint8_t WriteSerial = 'C';
inline constexpr std::size_t WriteSerialParamBytes = 5;

// Identity and status.
inline constexpr std::uint8_t ReadDeviceTime = 'u';
inline constexpr std::size_t DeviceTimeReplyBytes = 8;
inline constexpr std::uint8_t ReadCompatibility = 'v';
inline constexpr std::size_t CompatibilityReplyBytes = 2;  // + firmware high byte for some codes
inline constexpr std::uint8_t ReadBattery = 'r';
inline constexpr std::size_t BatteryReplyBytes = 2;
inline constexpr std::uint8_t ReadSerialNumber = 'n';
inline constexpr std::size_t SerialNumberReplyBytes = 6;
inline constexpr std::uint8_t ReadAccelerations = 'l';
inline constexpr std::size_t AccelerationsReplyBytes = 10;
inline constexpr std::uint8_t AccelerationsMarker = 0xFF;  // the three axis bytes follow it
// "t" is acknowledged with one byte; then the host sends the four time bytes.
inline constexpr std::uint8_t SetDeviceTime = 't';
inline constexpr std::size_t SetDeviceTimeAckBytes = 1;
inline constexpr std::size_t SetDeviceTimeParamBytes = 4;

// Recording information.
inline constexpr std::uint8_t ReadLastSector = 'o';
inline constexpr std::size_t LastSectorReplyBytes = 256;
inline constexpr std::uint8_t ReadParameters = 'g';
inline constexpr std::size_t ParameterBlockBytes = 32;
inline constexpr std::uint8_t ReadFileCode = 'z';
inline constexpr std::size_t FileCodeBytes = 8;
inline constexpr std::uint8_t ReadStopSector = 'j';
inline constexpr std::size_t StopSectorReplyBytes = 3;
inline constexpr std::uint8_t ReadRecordingInfo = 'x';
inline constexpr std::size_t RecordingInfoReplyBytes = 32;
inline constexpr std::uint8_t ReadMagOffsets = 'm';
inline constexpr std::size_t MagOffsetsReplyBytes = 6;
inline constexpr std::uint8_t ReadEeprom = 'H';
inline constexpr std::size_t EepromReplyBytes = 256;

// Bad-stop recovery.
inline constexpr std::uint8_t ReadStopSectorBadStop = 'i';
inline constexpr std::size_t BadStopSectorReplyBytes = 3;
// "O" + sector number (3 bytes, most significant first): one sector at command speed.
inline constexpr std::uint8_t ReadSectorDirect = 'O';
inline constexpr std::size_t ReadSectorDirectParamBytes = 3;

// "s" + start sector + stop sector (3 bytes each): sectors stream at download speed.
inline constexpr std::uint8_t StreamSectors = 's';
inline constexpr std::size_t StreamSectorsParamBytes = 6;

// Programming.
inline constexpr std::uint8_t WriteFileCode = 'w';  // + 8 characters, echoed back
inline constexpr std::uint8_t WriteStartBlock = 'p';  // + 12 bytes, echoed back
inline constexpr std::size_t StartBlockBytes = 12;
inline constexpr std::uint8_t CommitProgramming = 0x00;  // sent after the start block echo

// Tagged commands: "KIVT" then one sub-command byte.
inline constexpr char Tag[] = "KIVT";
inline constexpr std::size_t TagBytes = 4;
inline constexpr std::uint8_t TagSetParameters = 'f';  // + the 32-byte parameter block
inline constexpr std::uint8_t TagSetDownloaded = 'Y';  // no reply

// Memory.
inline constexpr std::size_t SectorBytes = 256;
inline constexpr std::uint8_t Erased = 0xFF;
// Sector trailer: LED-flash counter (bytes 252-254, most significant first), then the
// battery (or status) byte.
inline constexpr std::size_t SectorCounterOffset = 252;
inline constexpr std::size_t SectorBatteryOffset = 255;
inline constexpr std::uint32_t SamplesPerLedFlash = 64;

// Device clock: seconds since 2004-01-01 00:00:00, kept modulo this period.
inline constexpr std::uint32_t ClockPeriodSeconds = 268435455;

}  // namespace kiv::emulator::protocol
