/*
 * Starts the programming job and hands startJob the check that emits recordingSetupComplete once
 * watchedJobEnded reports the end.
 */
#include "transfer/SetupRecordingsLogic.h"

namespace kiv {

void SetupRecordingsLogic::start()
{
    startJob(&KivUsbManager::startThread_ProgramAll, "recording setup", &SetupRecordingsLogic::checkRecordingSetup);
}

void SetupRecordingsLogic::checkRecordingSetup()
{
    if (watchedJobEnded(&KivUsbManager::checkThreadComplete_ProgramAll))
        emit recordingSetupComplete();
}

}  // namespace kiv
