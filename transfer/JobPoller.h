#pragma once
// Turns a background job of KivUsbManager into a Qt signal on the GUI thread: start the job,
// then call its non-blocking check every 200 ms until it reports the end.
//
// KivUsbManager has one job slot and a check reports the end of whatever job is in it. So a
// poller remembers the number of the job it started and checks only while the slot still
// holds that job: a start refused because the slot was taken polls nothing, and a poller
// whose job was replaced (someone waited for it and started another) goes quiet instead of
// completing a job it did not start. The workflow stops every poller before a new connection.

#include <cstdint>

#include <QObject>
#include <QTimer>

#include "connect/DataSources/KivUsbManager.h"

namespace kiv {

class JobPoller : public QObject {
    Q_OBJECT

public:
    static constexpr int kPollPeriodMs = 200;

    // Stops watching without a signal; the job itself runs on and keeps its slot.
    void stop();
    bool isPolling() const { return pollTimer.isActive(); }

protected:
    using Start = void (KivUsbManager::*)();
    using Check = bool (KivUsbManager::*)();

    explicit JobPoller(KivUsbManager& usbManager);

    // Starts a job and has `pollingSlot` called every 200 ms. When the slot is taken nothing
    // is started, a WARNING names `job`, and what was being watched is watched on.
    template <class Poller>
    void startJob(Start start, const char* job, void (Poller::*pollingSlot)())
    {
        if (!beginJob(start, job))
            return;
        connect(&pollTimer, &QTimer::timeout, static_cast<Poller*>(this), pollingSlot);
        pollTimer.start();
    }

    // For the polling slot: true, once, when the watched job has ended; polling has then
    // stopped. A check of the watched job only: none is made once the job was replaced.
    bool watchedJobEnded(Check check);

    KivUsbManager& usbManager;

private:
    bool beginJob(Start start, const char* job);

    QTimer pollTimer{this};
    std::uint64_t watchedJob = 0;
};

}  // namespace kiv
