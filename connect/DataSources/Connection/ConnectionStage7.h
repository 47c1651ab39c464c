#pragma once
// Stage 7: the device information of stage 3 again, marking loggers that never answer.

#include "connect/DataSources/Connection/ConnectionStage3.h"

namespace kiv {

class ConnectionStage7 : public ConnectionStage3 {
public:
    explicit ConnectionStage7(ConnectionManager* owner) : ConnectionStage3(owner, true) {}
};

}  // namespace kiv
