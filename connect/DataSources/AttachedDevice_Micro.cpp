/*
 * Requests a recording through requestRecordingSectors, adding no steps of its own.
 */
#include "connect/DataSources/AttachedDevice_Micro.h"

namespace kiv {

bool AttachedDevice_Micro::setupForDownload(FT_HANDLE handle, unsigned recording)
{
    return requestRecordingSectors(handle, recording);
}

}  // namespace kiv
