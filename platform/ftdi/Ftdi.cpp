/*
 * Forwards the C-style driver calls to the backend installed at the moment of the call and hands
 * its status back unchanged. Handles, buffers and count pointers pass through unchecked, so
 * validating them is the backend's job. Only FT_ListDevices makes decisions of its own, because
 * the meaning of its two untyped arguments depends on the flags.
 */
#include "platform/ftdi/Ftdi.h"

#include <cstdint>

#include "platform/ftdi/FtdiBackend.h"

using kiv::ftdi::backend;

namespace {

// Both bits together, 0x40000004, select the query by index that answers with a location id.
constexpr std::uint32_t kLocationByIndex = FT_LIST_BY_INDEX | FT_OPEN_BY_LOCATION;

}  // namespace

FT_STATUS FT_ListDevices(void* arg1, void* arg2, std::uint32_t flags)
{
    // Flags are compared as a whole value, not bit by bit, so an extra or missing bit falls
    // through to FT_INVALID_PARAMETER and never reaches the backend.
    if (flags == FT_LIST_NUMBER_ONLY)
        return backend().listDeviceCount(static_cast<std::uint32_t*>(arg1));
    if (flags == kLocationByIndex) {
        // The index travels in the pointer argument itself.
        const auto index = reinterpret_cast<std::uintptr_t>(arg1);
        // Checked before narrowing to int: 0x7FFFFFFF still passes, while 0x80000000 would not fit
        // and is refused.
        if (index > static_cast<std::uintptr_t>(INT32_MAX))
            return FT_INVALID_PARAMETER;
        // An index beyond the last port is not caught here; the backend decides what to answer.
        return backend().listLocationByIndex(static_cast<int>(index), static_cast<std::uint32_t*>(arg2));
    }
    return FT_INVALID_PARAMETER;
}

FT_STATUS FT_Open(int index, FT_HANDLE* handle) { return backend().open(index, handle); }
FT_STATUS FT_Close(FT_HANDLE handle) { return backend().close(handle); }

FT_STATUS FT_Read(FT_HANDLE handle, void* buffer, std::uint32_t bytesToRead, std::uint32_t* bytesRead)
{
    return backend().read(handle, buffer, bytesToRead, bytesRead);
}

FT_STATUS FT_Write(FT_HANDLE handle, const void* buffer, std::uint32_t bytesToWrite, std::uint32_t* bytesWritten)
{
    return backend().write(handle, buffer, bytesToWrite, bytesWritten);
}

FT_STATUS FT_ResetDevice(FT_HANDLE handle) { return backend().resetDevice(handle); }
FT_STATUS FT_SetBaudRate(FT_HANDLE handle, std::uint32_t baudRate) { return backend().setBaudRate(handle, baudRate); }

FT_STATUS FT_SetDataCharacteristics(FT_HANDLE handle, std::uint8_t wordLength, std::uint8_t stopBits,
                                    std::uint8_t parity)
{
    return backend().setDataCharacteristics(handle, wordLength, stopBits, parity);
}

FT_STATUS FT_SetFlowControl(FT_HANDLE handle, std::uint16_t flowControl, std::uint8_t xon, std::uint8_t xoff)
{
    return backend().setFlowControl(handle, flowControl, xon, xoff);
}

// Raising and clearing the line share one backend call and differ only in the flag.
FT_STATUS FT_SetDtr(FT_HANDLE handle) { return backend().setDtr(handle, true); }
FT_STATUS FT_ClrDtr(FT_HANDLE handle) { return backend().setDtr(handle, false); }
FT_STATUS FT_Purge(FT_HANDLE handle, std::uint32_t mask) { return backend().purge(handle, mask); }

FT_STATUS FT_SetTimeouts(FT_HANDLE handle, std::uint32_t readTimeoutMs, std::uint32_t writeTimeoutMs)
{
    return backend().setTimeouts(handle, readTimeoutMs, writeTimeoutMs);
}

FT_STATUS FT_GetQueueStatus(FT_HANDLE handle, std::uint32_t* bytesQueued)
{
    return backend().getQueueStatus(handle, bytesQueued);
}

FT_STATUS FT_SetLatencyTimer(FT_HANDLE handle, std::uint8_t latencyMs)
{
    return backend().setLatencyTimer(handle, latencyMs);
}

FT_STATUS FT_EE_Read(FT_HANDLE handle, FT_PROGRAM_DATA* data) { return backend().eeRead(handle, data); }
FT_STATUS FT_CyclePort(FT_HANDLE handle) { return backend().cyclePort(handle); }
