#pragma once
// Uploads the battery charge table.

#include "connect_qt/Cloud/API_SendLog.h"
#include "ui_common/Cloud/CloudEndpoints.h"

namespace kiv {

class API_BatteryChargeLog : public API_SendLog {
    Q_OBJECT

public:
    API_BatteryChargeLog() : API_SendLog(CloudEndpoints::BATTERY_CHARGE_LOG, "battery charge log") {}
};

}  // namespace kiv
