#include "transfer/DownloadLogic.h"

namespace kiv {

void DownloadLogic::start()
{
    startJob(&KivUsbManager::startThread_DownloadAll, "download", &DownloadLogic::checkDownloadAll);
}

void DownloadLogic::startInFolder(const QString& folder)
{
    usbManager.setDownloadFolder(folder.toStdString());
    start();
}

void DownloadLogic::checkDownloadAll()
{
    if (!isPolling())
        return;
    // Also on the tick that sees the end, so the last progress is shown before completion.
    emit downloadInProgress();
    if (watchedJobEnded(&KivUsbManager::checkThreadComplete_DownloadAll))
        emit downloadComplete();
}

}  // namespace kiv
