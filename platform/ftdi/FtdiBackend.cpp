/*
 * Holds the process-wide pointer to the backend that the FT_ functions reach, and supplies the
 * fallback it starts with. The fallback models a machine without ports: counting succeeds with
 * zero, listing or opening a port finds no device, and every call that takes a handle reports it
 * as invalid. Because a fallback is there from the start, callers can use backend() without
 * checking for an installed one.
 */
#include "platform/ftdi/FtdiBackend.h"

#include <atomic>

namespace kiv::ftdi {

namespace {

// A machine without any USB serial port: nothing to list, nothing opens, no handle is valid.
class NoPortsBackend final : public FtdiBackend {
public:
    FT_STATUS listDeviceCount(std::uint32_t* count) override
    {
        // The count is this call's only result, so a null pointer is an error here, whereas
        // noHandle accepts one.
        if (!count)
            return FT_INVALID_PARAMETER;
        *count = 0;
        // Having no ports is a successful answer, not a failure.
        return FT_OK;
    }
    FT_STATUS listLocationByIndex(int, std::uint32_t*) override { return FT_DEVICE_NOT_FOUND; }
    FT_STATUS open(int, FT_HANDLE*) override { return FT_DEVICE_NOT_FOUND; }
    FT_STATUS close(FT_HANDLE) override { return FT_INVALID_HANDLE; }
    FT_STATUS read(FT_HANDLE, void*, std::uint32_t, std::uint32_t* bytesRead) override
    {
        return noHandle(bytesRead);
    }
    FT_STATUS write(FT_HANDLE, const void*, std::uint32_t, std::uint32_t* bytesWritten) override
    {
        return noHandle(bytesWritten);
    }
    FT_STATUS resetDevice(FT_HANDLE) override { return FT_INVALID_HANDLE; }
    FT_STATUS setBaudRate(FT_HANDLE, std::uint32_t) override { return FT_INVALID_HANDLE; }
    FT_STATUS setDataCharacteristics(FT_HANDLE, std::uint8_t, std::uint8_t, std::uint8_t) override
    {
        return FT_INVALID_HANDLE;
    }
    FT_STATUS setFlowControl(FT_HANDLE, std::uint16_t, std::uint8_t, std::uint8_t) override
    {
        return FT_INVALID_HANDLE;
    }
    FT_STATUS setDtr(FT_HANDLE, bool) override { return FT_INVALID_HANDLE; }
    FT_STATUS purge(FT_HANDLE, std::uint32_t) override { return FT_INVALID_HANDLE; }
    FT_STATUS setTimeouts(FT_HANDLE, std::uint32_t, std::uint32_t) override { return FT_INVALID_HANDLE; }
    FT_STATUS getQueueStatus(FT_HANDLE, std::uint32_t* bytesQueued) override { return noHandle(bytesQueued); }
    FT_STATUS setLatencyTimer(FT_HANDLE, std::uint8_t) override { return FT_INVALID_HANDLE; }
    FT_STATUS eeRead(FT_HANDLE, FT_PROGRAM_DATA*) override { return FT_INVALID_HANDLE; }
    FT_STATUS cyclePort(FT_HANDLE) override { return FT_INVALID_HANDLE; }

private:
    // Zeroes the count before failing, so a caller that looks at it despite the status sees no
    // bytes instead of an old value.
    static FT_STATUS noHandle(std::uint32_t* count)
    {
        if (count)
            *count = 0;
        return FT_INVALID_HANDLE;
    }
};

NoPortsBackend g_noPorts;
std::atomic<FtdiBackend*> g_backend{&g_noPorts};

}  // namespace

FtdiBackend& backend() { return *g_backend.load(std::memory_order_acquire); }

// The release store pairs with the acquire load in backend(): a thread that sees the new pointer
// also sees the object as it was set up before installing.
void setBackend(FtdiBackend* b) { g_backend.store(b ? b : &g_noPorts, std::memory_order_release); }

}  // namespace kiv::ftdi
