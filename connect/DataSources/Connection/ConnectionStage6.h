#pragma once
// Stage 6: the handshake of stage 2 again, polling every millisecond for up to 50 s; loggers
// that never answer are marked failed, and recording loggers get their serial written back.

#include "connect/DataSources/Connection/ConnectionStage2.h"

namespace kiv {

class ConnectionStage6 : public ConnectionStage2 {
public:
    explicit ConnectionStage6(ConnectionManager* owner) : ConnectionStage2(owner, true, true) {}
};

}  // namespace kiv
