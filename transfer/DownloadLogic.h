#pragma once
// Downloads every pending recording of the connected loggers as the device job; signals on
// every poll so that the progress shown can follow, and once at the end.

#include <QString>

#include "transfer/JobPoller.h"

namespace kiv {

class DownloadLogic : public JobPoller {
    Q_OBJECT

public:
    explicit DownloadLogic(KivUsbManager& usbManager) : JobPoller(usbManager) {}

    virtual void start();
    void startInFolder(const QString& folder);

public slots:
    void checkDownloadAll();

signals:
    void downloadInProgress();
    // Never emitted: each device's download state tells how it went.
    void downloadError();
    void downloadComplete();
};

}  // namespace kiv
