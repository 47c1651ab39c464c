/*
 * Registers CommsFailure with Qt so that queued signals can carry it.
 */
#include "ui_common/Cloud/CommsFailure.h"

namespace kiv {

void registerCommsFailureMetaType()
{
    qRegisterMetaType<CommsFailure>("CommsFailure");
}

}  // namespace kiv
