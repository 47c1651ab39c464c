/*
 * Hands the download request to requestRecordingSectors and returns its result unchanged.
 */
#include "connect/DataSources/AttachedDevice_MK4.h"

namespace kiv {

bool AttachedDevice_MK4::setupForDownload(FT_HANDLE handle, unsigned recording)
{
    return requestRecordingSectors(handle, recording);
}

}  // namespace kiv
