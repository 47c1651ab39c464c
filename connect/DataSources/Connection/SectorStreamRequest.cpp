/*
 * Sends the request one byte at a time at the command speed, then retunes the port for the stream;
 * the first byte that fails ends the request before any port setting but DTR has changed.
 */
#include "connect/DataSources/Connection/SectorStreamRequest.h"

#include "connect/DataSources/Connection/SerialPrimitives.h"

namespace kiv {

bool SectorStreamRequest::writeByte(FT_HANDLE handle, std::uint8_t byte)
{
    std::uint32_t written = 0;
    const bool sent = FT_Write(handle, &byte, 1, &written) == FT_OK && written == 1;
    sleepMs(kBytePauseMs);
    return sent;
}

bool SectorStreamRequest::send(FT_HANDLE handle, std::uint32_t startSector, std::uint32_t stopSector)
{
    // DTR low holds the logger back until the port runs at the download speed.
    FT_ClrDtr(handle);
    if (!writeByte(handle, kCommand))
        return false;
    // Sector 0x012345 goes out as 0x45, 0x23, 0x01.
    for (int b = 0; b < kSectorNumberBytes; ++b)
        if (!writeByte(handle, static_cast<std::uint8_t>(startSector >> (8 * b))))
            return false;
    for (int b = 0; b < kSectorNumberBytes; ++b)
        if (writeCommandByte(handle, static_cast<std::uint8_t>(stopSector >> (8 * b))) != 1)
            return false;
    // The speed changes only after the last byte's pause, so that byte still leaves at the command
    // speed.
    FT_SetBaudRate(handle, kDownloadBaudRate);
    FT_SetLatencyTimer(handle, kDownloadLatencyMs);
    FT_SetDtr(handle);
    FT_SetFlowControl(handle, FT_FLOW_DTR_DSR, kXon, kXoff);
    return true;
}

}  // namespace kiv
