#include "connect/DataSources/AttachedDevice_ROQ.h"

#include "connect/DataSources/Connection/SectorStreamRequest.h"
#include "connect/DataSources/Connection/SerialPrimitives.h"
#include "connect/DataSources/RecordingInfo.h"
#include "core/parse/DatxHeader.h"

namespace kiv {

namespace {
bool writeWithPause(FT_HANDLE handle, std::uint8_t byte)
{
    std::uint32_t written = 0;
    const bool sent = FT_Write(handle, &byte, 1, &written) == FT_OK && written == 1;
    sleepMs(SectorStreamRequest::kBytePauseMs);
    return sent;
}
}  // namespace

bool AttachedDevice_ROQ::setupForDownload(FT_HANDLE handle, unsigned recording)
{
    RecordingInfo& info = getRecordingInfo();
    if (recording >= info.getNumRecordings())
        return false;
    const DatxHeader& header = info.getHeader(recording);
    FT_SetDtr(handle);
    sleepMs(SectorStreamRequest::kBytePauseMs);
    const bool sent = writeWithPause(handle, kStreamSectors)
        && writeWithPause(handle, static_cast<std::uint8_t>(header.startSector))
        && writeWithPause(handle, static_cast<std::uint8_t>(header.startSector >> 8))
        && writeWithPause(handle, static_cast<std::uint8_t>(header.stopSector))
        && writeCommandByte(handle, static_cast<std::uint8_t>(header.stopSector >> 8)) == 1;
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
