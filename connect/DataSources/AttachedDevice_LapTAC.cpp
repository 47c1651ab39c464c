/*
 * Asks one logger to stream a recording: the sector range goes out with DTR low, then the port is
 * switched to download speed and DTR raised. False means a bad index or a failed write.
 */
#include "connect/DataSources/AttachedDevice_LapTAC.h"

#include "connect/DataSources/Connection/SectorStreamRequest.h"
#include "connect/DataSources/Connection/SerialPrimitives.h"
#include "connect/DataSources/RecordingInfo.h"
#include "core/parse/DatxHeader.h"

namespace kiv {

// The list sends the family's download request to all its due loggers together and does not
// call this one-device form.
bool AttachedDevice_LapTAC::setupForDownload(FT_HANDLE handle, unsigned recording)
{
    RecordingInfo& info = getRecordingInfo();
    // Checked before the port is touched: with 3 recordings, index 3 is refused and the line stays
    // as it was.
    if (recording >= info.getNumRecordings())
        return false;
    const DatxHeader& header = info.getHeader(recording);
    FT_Purge(handle, FT_PURGE_RX | FT_PURGE_TX);
    FT_ClrDtr(handle);
    if (!SectorStreamRequest::writeByte(handle, SectorStreamRequest::kCommand))
        return false;
    // Lowest byte first: a start sector of 0x0123 begins with 0x23, then 0x01.
    for (int b = 0; b < SectorStreamRequest::kSectorNumberBytes; ++b)
        if (!SectorStreamRequest::writeByte(handle, static_cast<std::uint8_t>(header.startSector >> (8 * b))))
            return false;
    for (int b = 0; b < SectorStreamRequest::kSectorNumberBytes; ++b)
        if (writeCommandByte(handle, static_cast<std::uint8_t>(header.stopSector >> (8 * b))) != 1)
            return false;
    FT_Purge(handle, FT_PURGE_RX | FT_PURGE_TX);
    // Reached only once the whole request was written, so a failed write leaves the baud rate
    // unchanged.
    FT_SetBaudRate(handle, SectorStreamRequest::kDownloadBaudRate);
    FT_SetLatencyTimer(handle, SectorStreamRequest::kDownloadLatencyMs);
    FT_SetDtr(handle);
    FT_SetFlowControl(handle, FT_FLOW_DTR_DSR, SectorStreamRequest::kXon, SectorStreamRequest::kXoff);
    return true;
}

}  // namespace kiv
