#pragma once
// State of one recording of a device during a download. The device-list model of the
// user interface shows the same numbers, so the values are fixed.

namespace kiv {

enum DeviceDownloadState : int {
    DL_STATE_NONE = 0,
    DL_STATE_IN_PROGRESS = 1,
    DL_STATE_SUCCESSFUL = 2,
    DL_STATE_FAILED = 3,
    DL_STATE_CANCELLED = 4,
    // The device was not ready when the download started.
    DL_STATE_IGNORE = 5,
    DL_STATE_FILE_CREATION_ERROR = 6,
};

}  // namespace kiv
