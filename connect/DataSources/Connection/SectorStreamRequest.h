#pragma once
// The "s" request: asks a logger to stream its sectors from `startSector` to `stopSector`
// (256 bytes each) and switches the port to the download speed with DTR/DSR flow control,
// which is when the logger starts sending. Used by the download and by the one-sector read
// of a bad-stopped recording on loggers that have no direct sector read.

#include <cstdint>

#include "platform/ftdi/Ftdi.h"

namespace kiv {

class SectorStreamRequest {
public:
    static constexpr std::uint8_t kCommand = 's';
    static constexpr int kSectorNumberBytes = 3;  // least significant first
    static constexpr int kBytePauseMs = 5;
    static constexpr std::uint32_t kDownloadBaudRate = 2000000;
    static constexpr std::uint8_t kDownloadLatencyMs = 10;
    static constexpr std::uint8_t kXon = 0x11;
    static constexpr std::uint8_t kXoff = 0x13;

    // Every request byte goes in its own write. False at the first byte that did not go
    // out: the port is then left at the command speed with DTR cleared.
    static bool send(FT_HANDLE handle, std::uint32_t startSector, std::uint32_t stopSector);

    // Writes one request byte and pauses for kBytePauseMs, whether it went out or not.
    static bool writeByte(FT_HANDLE handle, std::uint8_t byte);
};

}  // namespace kiv
