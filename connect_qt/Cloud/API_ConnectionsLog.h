#pragma once
// Uploads the connections table.

#include "connect_qt/Cloud/API_SendLog.h"
#include "ui_common/Cloud/CloudEndpoints.h"

namespace kiv {

class API_ConnectionsLog : public API_SendLog {
    Q_OBJECT

public:
    API_ConnectionsLog() : API_SendLog(CloudEndpoints::CONNECTIONS_LOG, "connections log") {}
};

}  // namespace kiv
