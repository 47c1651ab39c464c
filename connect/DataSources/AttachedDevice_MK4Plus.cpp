/*
 * Passes handle and recording index to requestRecordingSectors, whose result is the answer.
 */
#include "connect/DataSources/AttachedDevice_MK4Plus.h"

namespace kiv {

bool AttachedDevice_MK4Plus::setupForDownload(FT_HANDLE handle, unsigned recording)
{
    return requestRecordingSectors(handle, recording);
}

}  // namespace kiv
