#pragma once
// Uploads the recording validations table.

#include "connect_qt/Cloud/API_SendLog.h"
#include "ui_common/Cloud/CloudEndpoints.h"

namespace kiv {

class API_RecordingValidationLog : public API_SendLog {
    Q_OBJECT

public:
    API_RecordingValidationLog() : API_SendLog(CloudEndpoints::VALIDATION_LOG, "validation log") {}
};

}  // namespace kiv
