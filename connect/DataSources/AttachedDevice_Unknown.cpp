/*
 * Reports success without using the port, so true means nothing was requested.
 */
#include "connect/DataSources/AttachedDevice_Unknown.h"

namespace kiv {

bool AttachedDevice_Unknown::setupForDownload(FT_HANDLE handle, unsigned recording)
{
    (void)handle;
    (void)recording;
    return true;
}

}  // namespace kiv
