/*
 * Compares job numbers around a start to learn whether the job was accepted, then guards each tick
 * so that an end is reported for that job alone.
 */
#include "transfer/JobPoller.h"

#include "base/Log.h"

namespace kiv {

JobPoller::JobPoller(KivUsbManager& manager) : usbManager(manager)
{
    pollTimer.setInterval(kPollPeriodMs);
}

void JobPoller::stop()
{
    pollTimer.stop();
    // startJob() connects anew for each job; a connection left here would call the slot twice per
    // tick.
    QObject::disconnect(&pollTimer, &QTimer::timeout, nullptr, nullptr);
}

bool JobPoller::beginJob(Start start, const char* job)
{
    const std::uint64_t before = usbManager.getJobNumber();
    (usbManager.*start)();
    if (usbManager.getJobNumber() == before) {
        KIVLOG(WARNING) << "Another device job is still running, " << job << " not started";
        return false;
    }
    // Done only after the start was accepted, so a refused one leaves the current watch untouched.
    stop();
    watchedJob = usbManager.getJobNumber();
    return true;
}

bool JobPoller::watchedJobEnded(Check check)
{
    // A tick that was already on its way when polling stopped.
    if (!pollTimer.isActive())
        return false;
    if (usbManager.getJobNumber() != watchedJob) {
        KIVLOG(WARNING) << "Device job " << watchedJob << " was replaced before its end was seen";
        stop();
        return false;
    }
    if (!(usbManager.*check)())
        return false;
    // Stopped before the caller emits its end signal, so a receiver can start the next job on this
    // poller.
    stop();
    return true;
}

}  // namespace kiv
