/*
 * Sends a five-byte sector request at the current speed with DTR raised, then sets up the port for
 * the stream and lowers DTR. The recording's header supplies the sector range.
 */
#include "connect/DataSources/AttachedDevice_ROQ.h"

#include "connect/DataSources/Connection/SectorStreamRequest.h"
#include "connect/DataSources/Connection/SerialPrimitives.h"
#include "connect/DataSources/RecordingInfo.h"
#include "core/parse/DatxHeader.h"

namespace kiv {

bool AttachedDevice_ROQ::setupForDownload(FT_HANDLE handle, unsigned recording)
{
    RecordingInfo& info = getRecordingInfo();
    if (recording >= info.getNumRecordings())
        return false;
    const DatxHeader& header = info.getHeader(recording);
    FT_SetDtr(handle);
    sleepMs(SectorStreamRequest::kBytePauseMs);
    // The && chain keeps the byte order and stops at the first failed write. Each sector number
    // travels as its low 16 bits: 0x0123 goes out as 0x23, 0x01.
    const bool sent = SectorStreamRequest::writeByte(handle, kStreamSectors)
        && SectorStreamRequest::writeByte(handle, static_cast<std::uint8_t>(header.startSector))
        && SectorStreamRequest::writeByte(handle, static_cast<std::uint8_t>(header.startSector >> 8))
        && SectorStreamRequest::writeByte(handle, static_cast<std::uint8_t>(header.stopSector))
        && writeCommandByte(handle, static_cast<std::uint8_t>(header.stopSector >> 8)) == 1;
    // Returning here leaves DTR raised and the baud rate as it was.
    if (!sent)
        return false;
    FT_SetBaudRate(handle, SectorStreamRequest::kDownloadBaudRate);
    FT_SetLatencyTimer(handle, kDownloadLatencyMs);
    FT_ClrDtr(handle);
    FT_Purge(handle, FT_PURGE_RX | FT_PURGE_TX);
    FT_SetFlowControl(handle, FT_FLOW_DTR_DSR, SectorStreamRequest::kXon, SectorStreamRequest::kXoff);
    return true;
}

}  // namespace kiv
