#include "connect/DataSources/AttachedDevice_mK3.h"

namespace kiv {

// The family's download request is added with the download itself; until then no
// device of the family goes into download mode.
bool AttachedDevice_mK3::setupForDownload(FT_HANDLE handle, unsigned recording)
{
    (void)handle;
    (void)recording;
    return false;
}

}  // namespace kiv
