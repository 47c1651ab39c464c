#pragma once
// The driver functions by name, for failure injection and call counting on the emulated bus.

#include <cstddef>

namespace kiv::ftdi::emu {

enum class DriverCall {
    ListDeviceCount,
    ListLocation,
    Open,
    Close,
    Read,
    Write,
    ResetDevice,
    SetBaudRate,
    SetDataCharacteristics,
    SetFlowControl,
    SetDtr,
    ClrDtr,
    Purge,
    SetTimeouts,
    GetQueueStatus,
    SetLatencyTimer,
    EeRead,
    CyclePort,
};

inline constexpr std::size_t kDriverCallCount = static_cast<std::size_t>(DriverCall::CyclePort) + 1;

}  // namespace kiv::ftdi::emu
