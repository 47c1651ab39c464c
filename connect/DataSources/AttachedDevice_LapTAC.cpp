#include "connect/DataSources/AttachedDevice_LapTAC.h"

#include "connect/DataSources/Connection/SectorStreamRequest.h"
#include "connect/DataSources/Connection/SerialPrimitives.h"
#include "connect/DataSources/RecordingInfo.h"
#include "core/parse/DatxHeader.h"

namespace kiv {

namespace {
constexpr int kSectorNumberBytes = 3;

bool writeWithPause(FT_HANDLE handle, std::uint8_t byte)
{
    std::uint32_t written = 0;
    const bool sent = FT_Write(handle, &byte, 1, &written) == FT_OK && written == 1;
    sleepMs(SectorStreamRequest::kBytePauseMs);
    return sent;
}
}  // namespace

// The list sends the family's download request to all its due loggers together and does not
// call this one-device form.
bool AttachedDevice_LapTAC::setupForDownload(FT_HANDLE handle, unsigned recording)
{
    RecordingInfo& info = getRecordingInfo();
    if (recording >= info.getNumRecordings())
        return false;
    const DatxHeader& header = info.getHeader(recording);
    FT_Purge(handle, FT_PURGE_RX | FT_PURGE_TX);
    FT_ClrDtr(handle);
    if (!writeWithPause(handle, SectorStreamRequest::kCommand))
        return false;
    for (int b = 0; b < kSectorNumberBytes; ++b)
        if (!writeWithPause(handle, static_cast<std::uint8_t>(header.startSector >> (8 * b))))
            return false;
    for (int b = 0; b < kSectorNumberBytes; ++b)
        if (writeCommandByte(handle, static_cast<std::uint8_t>(header.stopSector >> (8 * b))) != 1)
            return false;
    FT_Purge(handle, FT_PURGE_RX | FT_PURGE_TX);
    FT_SetBaudRate(handle, SectorStreamRequest::kDownloadBaudRate);
    FT_SetLatencyTimer(handle, SectorStreamRequest::kDownloadLatencyMs);
    FT_SetDtr(handle);
    FT_SetFlowControl(handle, FT_FLOW_DTR_DSR, SectorStreamRequest::kXon, SectorStreamRequest::kXoff);
    return true;
}

}  // namespace kiv
