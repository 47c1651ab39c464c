#pragma once
// Uploads the bootload table.

#include "connect_qt/Cloud/API_SendLog.h"
#include "ui_common/Cloud/CloudEndpoints.h"

namespace kiv {

class API_BootloadLog : public API_SendLog {
    Q_OBJECT

public:
    API_BootloadLog() : API_SendLog(CloudEndpoints::BOOTLOAD_LOG, "bootload log") {}
};

}  // namespace kiv
