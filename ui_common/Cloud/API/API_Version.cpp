/*
 * Asks the cloud for the latest version of a tool and, on a separate call, downloads its installer
 * into a folder the caller chooses. Both run asynchronously: a reply slot stores or writes the
 * result first and signals afterwards, so receivers find the getters filled and the file in place.
 * Client number and current version go into the version query and must be set before it. Download
 * progress is not signalled but kept under a mutex for polling.
 */
#include "ui_common/Cloud/API/API_Version.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QSysInfo>
#include <QUrlQuery>

#include "base/Log.h"
#include "ui_common/Cloud/CloudEndpoints.h"
#include "ui_common/Cloud/CloudRequestUtility.h"
#include "ui_common/Cloud/CloudService.h"
#include "ui_common/Cloud/Tokens.h"

namespace kiv {

void API_Version::requestLatestVersion(QNetworkAccessManager& manager, const Tokens& tokens, const QString& tool)
{
    QUrlQuery query;
    query.addQueryItem("tool", tool);
    query.addQueryItem("clientId", QString::number(clientNumber_));
    query.addQueryItem("platform", "win");
    query.addQueryItem("currentVersion", currentVersion_);
    query.addQueryItem("osVersion", QSysInfo::productVersion());
    // This is the architecture of the processor, not of this build: "x86_64" and "arm64" give 64,
    // "i386" gives 32. A 32-bit program on 64-bit Windows therefore reports 64.
    query.addQueryItem("osBits", QSysInfo::currentCpuArchitecture().contains("64") ? "64" : "32");
    QNetworkReply* reply = manager.get(CloudService::authorisedJsonRequest(
        CloudService::url(CloudEndpoints::SOFTWARE_VERSION, query), tokens.getAccessToken()));
    connect(reply, &QNetworkReply::finished, this, &API_Version::onLatestSoftwareVersionReply);
}

void API_Version::onLatestSoftwareVersionReply()
{
    CloudRequestUtility::handleReply(
        qobject_cast<QNetworkReply*>(sender()),
        [this](QNetworkReply* reply) {
            const auto object = CloudRequestUtility::readJsonObject(reply);
            if (!object) {
                emit latestSoftwareVersionFailed(INVALID_REPLY);
                return;
            }
            // The success signal carries no data, so these fields must be set before it is
            // emitted.
            latestVersion_ = CloudRequestUtility::stringValue(*object, "version").toUtf8();
            updateLinkText_ = CloudRequestUtility::stringValue(*object, "updateLinkText").toUtf8();
            updateLinkUrl_ = CloudRequestUtility::stringValue(*object, "updateLinkUrl").toUtf8();
            KIVLOG(INFO) << "latest software version: " << latestVersion_.toStdString();
            emit latestSoftwareVersionSuccess();
        },
        [this](CommsFailure reason) {
            KIVLOG(INFO) << "get latest software version failed";
            emit latestSoftwareVersionFailed(reason);
        });
}

void API_Version::downloadLatestSoftware(QNetworkAccessManager& manager, const std::wstring& folder,
                                         const Tokens& tokens, const QString& tool)
{
    // Kept for the reply slot, which needs it only when the body has arrived. Calls with different
    // folders must not overlap, as they share this field.
    downloadFolder_ = QString::fromStdWString(folder);
    QJsonObject body;
    body.insert("tool", tool);
    body.insert("platform", "windows");
    QNetworkReply* reply =
        manager.post(CloudService::authorisedJsonRequest(CloudService::url(CloudEndpoints::DOWNLOAD_SOFTWARE),
                                                         tokens.getAccessToken()),
                     QJsonDocument(body).toJson(QJsonDocument::Indented));
    connect(reply, &QNetworkReply::finished, this, &API_Version::onDownloadSoftwareComplete);
    connect(reply, &QNetworkReply::downloadProgress, this, &API_Version::onDownloadProgressReply);
}

// Turns the byte counts into percent: 5000000 of 20000000 bytes gives 25.
void API_Version::onDownloadProgressReply(qlonglong bytesReceived, qlonglong bytesTotal)
{
    // The network layer reports 0 or -1 while it does not know the total.
    const float progress = bytesTotal > 0 ? static_cast<float>(bytesReceived) * 100.0f / static_cast<float>(bytesTotal)
                                          : 0.0f;
    std::lock_guard lock(progressMutex_);
    downloadProgress_ = progress;
}

float API_Version::getDownloadProgress() const
{
    // The lock lets a thread other than the one receiving progress poll the value.
    std::lock_guard lock(progressMutex_);
    return downloadProgress_;
}

// Cuts the value down in steps: the text after "filename=", then the quotes or trailing
// parameters, then the folders. From attachment; filename="C:\tmp\setup.exe"; size=9 it takes
// C:\tmp\setup.exe and returns setup.exe. A value that has only the extended form "filename*="
// does not match and gives an empty name.
QString API_Version::fileNameFromContentDisposition(const QString& value)
{
    const int start = value.indexOf("filename=");
    if (start < 0)
        return {};
    // 9 is the length of "filename=".
    QString name = value.mid(start + 9).trimmed();
    if (name.startsWith('"')) {
        const int close = name.indexOf('"', 1);
        // In "abc" with its quotes the closing one is at index 4, so 3 characters are taken from
        // index 1. Without a closing quote the whole rest counts as the name.
        name = close < 0 ? name.mid(1) : name.mid(1, close - 1);
    } else {
        // An unquoted name ends at the first semicolon: setup.exe; size=9 gives setup.exe.
        name = name.section(';', 0, 0).trimmed();
    }
    // The server names the file, we choose the folder: nothing of a path survives.
    name = name.section('/', -1).section('\\', -1);
    // Runs after the folders are cut, so the colon of "C:\tmp\a.exe" does no harm. One that is
    // left, as in "C:a.exe" or "a.exe:b", would mean a drive or an alternate stream on Windows,
    // and the name is refused.
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c == ':')
            return {};
    // A value ending in a separator leaves nothing here, and the dot names would point to a
    // folder.
    if (name.isEmpty() || name == "." || name == "..")
        return {};
    return name;
}

void API_Version::onDownloadSoftwareComplete()
{
    KIVLOG(INFO) << "download complete";
    CloudRequestUtility::handleReply(
        qobject_cast<QNetworkReply*>(sender()),
        [this](QNetworkReply* reply) {
            const QString name =
                fileNameFromContentDisposition(QString::fromUtf8(reply->rawHeader("Content-Disposition")));
            if (name.isEmpty()) {
                KIVLOG(WARNING) << "No usable update file name";
                // Local failures, here and when writing below, use the same reason as a failed
                // request; only the log tells them apart.
                emit downloadSoftwareFailed(REQUEST_FAILED);
                return;
            }
            // The user may be told this path: one separator, whatever the folder ends with.
            const QString filepath = QDir(downloadFolder_).filePath(name);
            KIVLOG(INFO) << "Downloaded update file: " << filepath.toStdString();
            // QSaveFile writes to a temporary file and renames it in commit(), so a failed write
            // leaves no partial installer under the final name and an older file there stays
            // intact.
            QSaveFile file(filepath);
            const QByteArray body = reply->readAll();
            // The order matters: commit() is reached only when every byte was accepted. It also
            // closes the file, so a receiver of the success signal can start the installer at
            // once.
            if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit()) {
                KIVLOG(WARNING) << "Failed to write update file";
                emit downloadSoftwareFailed(REQUEST_FAILED);
                return;
            }
            KIVLOG(INFO) << "Written update file";
            emit downloadSoftwareSuccess(filepath);
        },
        [this](CommsFailure reason) {
            KIVLOG(INFO) << "download software version failed";
            emit downloadSoftwareFailed(reason);
        });
}

}  // namespace kiv
