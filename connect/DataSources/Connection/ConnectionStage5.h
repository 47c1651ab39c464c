#pragma once
// Stage 5: stage 1 again, later in the connection, with twice the time; a port that still
// does not open is given up and its device marked failed.

#include "connect/DataSources/Connection/ConnectionStage1.h"

namespace kiv {

class ConnectionStage5 : public ConnectionStage1 {
public:
    static constexpr int kTimeLimitSeconds = 20;

    explicit ConnectionStage5(ConnectionManager* owner)
        : ConnectionStage1(owner, kTimeLimitSeconds, ConnectionStage1::kRetryPeriodMs, true)
    {
    }
};

}  // namespace kiv
