#pragma once
// Uploads the recording setups table.

#include "connect_qt/Cloud/API_SendLog.h"
#include "ui_common/Cloud/CloudEndpoints.h"

namespace kiv {

class API_SetupLog : public API_SendLog {
    Q_OBJECT

public:
    API_SetupLog() : API_SendLog(CloudEndpoints::SETUP_LOG, "setup log") {}
};

}  // namespace kiv
