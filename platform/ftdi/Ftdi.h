#pragma once
// The USB serial driver as the device layer calls it: the functions, constants and records
// of the driver library that the device connection uses, declared here in our own words.
// Every function dispatches to the installed FtdiBackend (see FtdiBackend.h); with none
// installed the machine has no ports.
//
// Only FT_OK (0) is a fixed status value; callers test for FT_OK and treat anything else as a
// failure. Handles are opaque tokens: the backend validates them against its own table, so a
// null, stale or foreign handle gets FT_INVALID_HANDLE.

#include <cstdint>

using FT_STATUS = std::uint32_t;
using FT_HANDLE = void*;

enum : FT_STATUS {
    FT_OK = 0,
    FT_INVALID_HANDLE,
    FT_DEVICE_NOT_FOUND,
    FT_DEVICE_NOT_OPENED,
    FT_IO_ERROR,
    FT_INVALID_PARAMETER,
    FT_INVALID_BAUD_RATE,
    FT_EEPROM_READ_FAILED,
    FT_OTHER_ERROR,
};

// FT_ListDevices flags.
inline constexpr std::uint32_t FT_LIST_NUMBER_ONLY = 0x80000000;
inline constexpr std::uint32_t FT_LIST_BY_INDEX = 0x40000000;
inline constexpr std::uint32_t FT_OPEN_BY_LOCATION = 0x00000004;

// FT_Purge mask bits.
inline constexpr std::uint32_t FT_PURGE_RX = 1;
inline constexpr std::uint32_t FT_PURGE_TX = 2;

// FT_SetDataCharacteristics values.
inline constexpr std::uint8_t FT_BITS_8 = 8;
inline constexpr std::uint8_t FT_STOP_BITS_1 = 0;
inline constexpr std::uint8_t FT_PARITY_NONE = 0;

// FT_SetFlowControl modes.
inline constexpr std::uint16_t FT_FLOW_NONE = 0x0000;
inline constexpr std::uint16_t FT_FLOW_DTR_DSR = 0x0200;

// Structure signatures and version that FT_EE_Read expects in FT_PROGRAM_DATA.
inline constexpr std::uint32_t FT_PROGRAM_DATA_SIGNATURE1 = 0x00000000;
inline constexpr std::uint32_t FT_PROGRAM_DATA_SIGNATURE2 = 0xFFFFFFFF;
inline constexpr std::uint32_t FT_PROGRAM_DATA_VERSION = 5;

// Caller buffer sizes for the EEPROM strings, terminating zero included.
inline constexpr std::uint32_t FT_EE_MANUFACTURER_SIZE = 32;
inline constexpr std::uint32_t FT_EE_MANUFACTURER_ID_SIZE = 16;
inline constexpr std::uint32_t FT_EE_DESCRIPTION_SIZE = 64;
inline constexpr std::uint32_t FT_EE_SERIAL_NUMBER_SIZE = 16;

// The EEPROM program data: the caller presets the signatures and version and points the
// string fields at buffers of the sizes above; FT_EE_Read fills them with zero-terminated text.
struct FT_PROGRAM_DATA {
    std::uint32_t Signature1 = FT_PROGRAM_DATA_SIGNATURE1;
    std::uint32_t Signature2 = FT_PROGRAM_DATA_SIGNATURE2;
    std::uint32_t Version = FT_PROGRAM_DATA_VERSION;
    char* Manufacturer = nullptr;
    char* ManufacturerId = nullptr;
    char* Description = nullptr;
    char* SerialNumber = nullptr;
};

// FT_LIST_NUMBER_ONLY: arg1 is a std::uint32_t* to receive the number of ports, arg2 unused.
// FT_LIST_BY_INDEX | FT_OPEN_BY_LOCATION: arg1 carries the index as a pointer-sized integer,
// arg2 is a std::uint32_t* to receive that port's USB location id.
FT_STATUS FT_ListDevices(void* arg1, void* arg2, std::uint32_t flags);
FT_STATUS FT_Open(int index, FT_HANDLE* handle);
FT_STATUS FT_Close(FT_HANDLE handle);
FT_STATUS FT_Read(FT_HANDLE handle, void* buffer, std::uint32_t bytesToRead, std::uint32_t* bytesRead);
FT_STATUS FT_Write(FT_HANDLE handle, const void* buffer, std::uint32_t bytesToWrite,
                   std::uint32_t* bytesWritten);
FT_STATUS FT_ResetDevice(FT_HANDLE handle);
FT_STATUS FT_SetBaudRate(FT_HANDLE handle, std::uint32_t baudRate);
FT_STATUS FT_SetDataCharacteristics(FT_HANDLE handle, std::uint8_t wordLength, std::uint8_t stopBits,
                                    std::uint8_t parity);
FT_STATUS FT_SetFlowControl(FT_HANDLE handle, std::uint16_t flowControl, std::uint8_t xon, std::uint8_t xoff);
FT_STATUS FT_SetDtr(FT_HANDLE handle);
FT_STATUS FT_ClrDtr(FT_HANDLE handle);
FT_STATUS FT_Purge(FT_HANDLE handle, std::uint32_t mask);
FT_STATUS FT_SetTimeouts(FT_HANDLE handle, std::uint32_t readTimeoutMs, std::uint32_t writeTimeoutMs);
FT_STATUS FT_GetQueueStatus(FT_HANDLE handle, std::uint32_t* bytesQueued);
FT_STATUS FT_SetLatencyTimer(FT_HANDLE handle, std::uint8_t latencyMs);
FT_STATUS FT_EE_Read(FT_HANDLE handle, FT_PROGRAM_DATA* data);
// The port re-cycle request (the driver's unnamed export number 69): the port drops off the
// bus and enumerates again. The handle stays the caller's to close.
FT_STATUS FT_CyclePort(FT_HANDLE handle);
