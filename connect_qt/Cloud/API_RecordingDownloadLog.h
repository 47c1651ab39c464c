#pragma once
// Uploads the recording downloads table.

#include "connect_qt/Cloud/API_SendLog.h"
#include "ui_common/Cloud/CloudEndpoints.h"

namespace kiv {

class API_RecordingDownloadLog : public API_SendLog {
    Q_OBJECT

public:
    API_RecordingDownloadLog() : API_SendLog(CloudEndpoints::DOWNLOAD_LOG, "download log") {}
};

}  // namespace kiv
