/*
 * Drives the connection as a chain of device jobs: a stage is started, polled until its job ends,
 * and answered with that stage's signal, after which the owner calls startNextStage. The member
 * stage ties these together, since the poll uses it to pick both the check to make and the signal
 * to emit. Stage 0 has a poll of its own because it compares device counts before it lets the
 * chain go on.
 */
#include "transfer/ConnectionLogic.h"

#include <array>

#include "base/Log.h"

namespace kiv {

namespace {
constexpr int kLastStage = static_cast<int>(KivUsbManager::kConnectStageCount) - 1;

using StageSignal = void (ConnectionLogic::*)();
// Indexed by stage number, so the order must follow connectStages(). A stage added there needs an
// entry here too, or its slot would hold a null member pointer.
constexpr std::array<StageSignal, KivUsbManager::kConnectStageCount> kStageComplete = {
    &ConnectionLogic::stage0Complete, &ConnectionLogic::stage1Complete, &ConnectionLogic::stage2Complete,
    &ConnectionLogic::stage3Complete, &ConnectionLogic::stage4Complete, &ConnectionLogic::stage5Complete,
    &ConnectionLogic::stage6Complete, &ConnectionLogic::stage7Complete, &ConnectionLogic::stage8Complete,
};

// As the poller names a stage whose start was refused.
constexpr std::array<const char*, KivUsbManager::kConnectStageCount> kStageNames = {
    "connection stage 0", "connection stage 1", "connection stage 2", "connection stage 3", "connection stage 4",
    "connection stage 5", "connection stage 6", "connection stage 7", "connection stage 8",
};
}  // namespace

void ConnectionLogic::start()
{
    stage0Restarts = 0;
    startConnectionStage0();
}

void ConnectionLogic::startNextStage()
{
    // The number also moves past the end: after stage 8 it becomes 9, no job starts, and a poll
    // that still fires stops itself on that value.
    ++stage;
    if (stage >= 1 && stage <= kLastStage)
        startStage(stage);
}

void ConnectionLogic::startConnectionStage0()
{
    // Returning to 0 makes the next startNextStage begin stage 1 again. The restart count is left
    // alone here, otherwise the limit on restarts would never be reached.
    stage = 0;
    startJob(KivUsbManager::connectStages()[0].start, kStageNames[0], &ConnectionLogic::checkConnectionStage0);
}

void ConnectionLogic::startConnectionStage1() { startStage(1); }
void ConnectionLogic::startConnectionStage2() { startStage(2); }
void ConnectionLogic::startConnectionStage3() { startStage(3); }
void ConnectionLogic::startConnectionStage4() { startStage(4); }
void ConnectionLogic::startConnectionStage5() { startStage(5); }
void ConnectionLogic::startConnectionStage6() { startStage(6); }
void ConnectionLogic::startConnectionStage7() { startStage(7); }
void ConnectionLogic::startConnectionStage8() { startStage(8); }

void ConnectionLogic::startStage(int startedStage)
{
    const auto n = static_cast<std::size_t>(startedStage);
    // The poll looks at the member stage, not at startedStage, so the two must be equal when this
    // is called.
    startJob(KivUsbManager::connectStages()[n].start, kStageNames[n], &ConnectionLogic::pollCurrentStage);
}

void ConnectionLogic::checkConnectionStage0()
{
    if (!watchedJobEnded(&KivUsbManager::checkThreadComplete_ConnectAllStage0_Attached))
        return;
    const int listed = usbManager.getNumDevices();
    const unsigned attached = usbManager.getNumFtdiDevices();
    // With 3 attached and 2 listed, stage 0 runs again. The limit of 10 restarts allows eleven
    // runs in all before the connection fails.
    if (attached != static_cast<unsigned>(listed)) {
        if (stage0Restarts < kMaxStage0Restarts) {
            ++stage0Restarts;
            startConnectionStage0();
            return;
        }
        KIVLOG(WARNING) << "Stage 0 restarted " << stage0Restarts << " times and still lists " << listed << " of "
                        << attached << " attached devices, connection abandoned";
        stage0Restarts = 0;
        emit connectionError();
        return;
    }
    stage0Restarts = 0;
    if (listed == 0)
        emit noDevices();
    else
        emit stage0Complete();
}

void ConnectionLogic::pollCurrentStage()
{
    if (stage > kLastStage) {
        stop();
        return;
    }
    if (!watchedJobEnded(KivUsbManager::connectStages()[static_cast<std::size_t>(stage)].check))
        return;
    // The finished stage's signal is withheld, because the devices it worked on may no longer be
    // the ones attached. The restart count is already zero here, so the new stage 0 has its full
    // allowance.
    if (usbManager.isCancelRequested()) {
        startConnectionStage0();
        return;
    }
    emit(this->*kStageComplete[static_cast<std::size_t>(stage)])();
}

}  // namespace kiv
