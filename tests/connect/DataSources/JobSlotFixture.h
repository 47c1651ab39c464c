#pragma once
// KivUsbManager's job slot as its callers see it: what a job's completion work wrote and what
// the checks logged.
//
// With no logger attached, the download job still takes its closing 500 ms pause, long
// enough (in virtual time, which stands still while the test thread works) to poke the slot.

#include <cstddef>
#include <filesystem>
#include <string>

#include "base/Log.h"
#include "connect/DataSources/DownloadLog.h"
#include "tests/connect/DataSources/DeviceRoadFixture.h"

namespace kiv::testing_support {

class JobSlotFixture : public DeviceRoadFixture {
protected:
    JobSlotFixture() { clock.now(); }

    // The manager's blocking wait for its job. This thread waits on the job's thread there, not
    // on the clock: it says so, and the job's sleeps run on without waiting out the idle grace
    // for it.
    void waitForTheJob()
    {
        clock.waitingElsewhere();
        usbManager->waitAllThreadsComplete();
    }

    bool downloadLogWritten() const
    {
        for (const auto& entry : std::filesystem::directory_iterator(out.path())) {
            if (entry.path().filename().string().rfind(DownloadLog::kFilePrefix, 0) == 0)
                return true;
        }
        return false;
    }

    std::size_t linesContaining(const log::ScopedObserver& observer, const std::string& text) const
    {
        std::size_t n = 0;
        for (const std::string& line : observer.texts())
            n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
};

}  // namespace kiv::testing_support
