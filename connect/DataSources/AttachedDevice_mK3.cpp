/*
 * Leaves the whole download request, and its result, to requestRecordingSectors.
 */
#include "connect/DataSources/AttachedDevice_mK3.h"

namespace kiv {

bool AttachedDevice_mK3::setupForDownload(FT_HANDLE handle, unsigned recording)
{
    return requestRecordingSectors(handle, recording);
}

}  // namespace kiv
