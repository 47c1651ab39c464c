#pragma once
// What stands behind the FT_ functions of Ftdi.h. The process has one backend at a time;
// tests and the emulated set-up install an EmulatedBus, and without one the machine shows
// no ports at all.

#include <cstdint>

#include "platform/ftdi/Ftdi.h"

namespace kiv::ftdi {

class FtdiBackend {
public:
    virtual ~FtdiBackend() = default;

    virtual FT_STATUS listDeviceCount(std::uint32_t* count) = 0;
    virtual FT_STATUS listLocationByIndex(int index, std::uint32_t* locationId) = 0;
    virtual FT_STATUS open(int index, FT_HANDLE* handle) = 0;
    virtual FT_STATUS close(FT_HANDLE handle) = 0;
    virtual FT_STATUS read(FT_HANDLE handle, void* buffer, std::uint32_t n, std::uint32_t* bytesRead) = 0;
    virtual FT_STATUS write(FT_HANDLE handle, const void* buffer, std::uint32_t n, std::uint32_t* bytesWritten) = 0;
    virtual FT_STATUS resetDevice(FT_HANDLE handle) = 0;
    virtual FT_STATUS setBaudRate(FT_HANDLE handle, std::uint32_t baudRate) = 0;
    virtual FT_STATUS setDataCharacteristics(FT_HANDLE handle, std::uint8_t wordLength, std::uint8_t stopBits,
                                             std::uint8_t parity) = 0;
    virtual FT_STATUS setFlowControl(FT_HANDLE handle, std::uint16_t mode, std::uint8_t xon, std::uint8_t xoff) = 0;
    virtual FT_STATUS setDtr(FT_HANDLE handle, bool raised) = 0;
    virtual FT_STATUS purge(FT_HANDLE handle, std::uint32_t mask) = 0;
    virtual FT_STATUS setTimeouts(FT_HANDLE handle, std::uint32_t readMs, std::uint32_t writeMs) = 0;
    virtual FT_STATUS getQueueStatus(FT_HANDLE handle, std::uint32_t* bytesQueued) = 0;
    virtual FT_STATUS setLatencyTimer(FT_HANDLE handle, std::uint8_t latencyMs) = 0;
    virtual FT_STATUS eeRead(FT_HANDLE handle, FT_PROGRAM_DATA* data) = 0;
    virtual FT_STATUS cyclePort(FT_HANDLE handle) = 0;
};

// The installed backend. Never null: without an installed one, a backend with no ports.
FtdiBackend& backend();

// Installs `b` (nullptr restores the empty machine). The caller keeps `b` alive while
// installed; not to be called while a device job runs.
void setBackend(FtdiBackend* b);

}  // namespace kiv::ftdi
