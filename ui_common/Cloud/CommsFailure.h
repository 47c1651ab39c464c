#pragma once
// Why a cloud request failed; every failure signal of the cloud client carries one.

#include <QMetaType>

namespace kiv {

enum CommsFailure {
    NO_CONNECTION = 0,      // host not found: the service cannot be reached
    INVALID_REPLY = 1,      // the body is not JSON of the expected shape
    LOGIN_CODE_FAILED = 2,  // the sign-in code from the browser cannot be used
    REQUEST_FAILED = 3,     // any other network or HTTP error, an empty body, or no reply at all
};

// Signals carry the reason under this name, also across queued connections.
void registerCommsFailureMetaType();

}  // namespace kiv

Q_DECLARE_METATYPE(kiv::CommsFailure)
