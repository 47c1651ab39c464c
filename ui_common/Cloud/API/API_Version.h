#pragma once
// Which software version is the latest for this tool, and the download of its installer.

#include <mutex>
#include <string>

#include <QByteArray>
#include <QObject>
#include <QString>

#include "ui_common/Cloud/CommsFailure.h"

class QNetworkAccessManager;

namespace kiv {

class Tokens;

class API_Version : public QObject {
    Q_OBJECT

public:
    API_Version() = default;

    void setClientNumber(quint32 number) { clientNumber_ = number; }
    void setCurrentVersion(const QString& version) { currentVersion_ = version; }

    void requestLatestVersion(QNetworkAccessManager& manager, const Tokens& tokens, const QString& tool);
    void downloadLatestSoftware(QNetworkAccessManager& manager, const std::wstring& folder, const Tokens& tokens,
                                const QString& tool);

    QByteArray getLatestVersion() const { return latestVersion_; }
    QByteArray getUpdateLinkText() const { return updateLinkText_; }
    QByteArray getUpdateLinkUrl() const { return updateLinkUrl_; }
    // Percent, 0 to 100.
    float getDownloadProgress() const;

    // The file name a Content-Disposition value gives, reduced to a plain base name; empty when
    // it gives none that can be used inside the download folder.
    static QString fileNameFromContentDisposition(const QString& value);

signals:
    void latestSoftwareVersionSuccess();
    void latestSoftwareVersionFailed(CommsFailure commsFailure);
    void downloadSoftwareSuccess(QString filepath);
    void downloadSoftwareFailed(CommsFailure commsFailure);

public slots:
    void onLatestSoftwareVersionReply();
    void onDownloadSoftwareComplete();
    void onDownloadProgressReply(qlonglong bytesReceived, qlonglong bytesTotal);

private:
    quint32 clientNumber_ = 0;
    QString currentVersion_;
    QByteArray latestVersion_;
    QByteArray updateLinkText_;
    QByteArray updateLinkUrl_;
    mutable std::mutex progressMutex_;
    float downloadProgress_ = 0.0f;
    QString downloadFolder_;
};

}  // namespace kiv
