#pragma once
// The installation's credentials (client id and secret): registered once with the cloud and kept
// encrypted in the credential store.

#include <stdexcept>
#include <string>

#include <QObject>
#include <QString>

#include "ui_common/Cloud/CommsFailure.h"

class QNetworkAccessManager;

namespace kiv {

class EncryptionKey;

class ClientCredentials : public QObject {
    Q_OBJECT

public:
    static constexpr const char* FILE_NAME = "1170138.k";
    // Presented in the Basic scheme: it names the client program, not the installation.
    static constexpr const char* REGISTRATION_CREDENTIAL = "a2l2dHJhbnNmZXItc3RhbmRpbi1yZWdpc3RyYXRpb24=";

    class NoClientCredentials : public std::runtime_error {
    public:
        NoClientCredentials() : std::runtime_error("Cloud login: no client credentials") {}
    };
    class InvalidClientCredentials : public std::runtime_error {
    public:
        InvalidClientCredentials() : std::runtime_error("Cloud login: invalid client credentials") {}
    };
    class SaveCredentialsFailed : public std::runtime_error {
    public:
        SaveCredentialsFailed() : std::runtime_error("Cloud login: client credentials save failed") {}
    };

    ClientCredentials() = default;

    void readClientCredentialsFromFile(const std::wstring& folder, const EncryptionKey& key);
    void requestNewCredentials(QNetworkAccessManager& manager, int clientType);
    // Only an id and secret of 32 to 47 bytes together (with the ":") make a file that reads
    // back; others are registered anew at the next start.
    void saveClientCredentials(const std::wstring& folder, const EncryptionKey& key) const;

    // The number after the client id's only "_"; 0 when there is no such number.
    quint32 getClientNumber() const;
    QString getClientId() const { return clientId_; }
    QString getClientSecret() const { return clientSecret_; }

signals:
    void clientCredentialsRead();
    void clientCredentialsCreated();
    void clientCredentialsFailed(CommsFailure commsFailure);

public slots:
    void onGenerateNewCredentialsReply();

private:
    QString clientId_;
    QString clientSecret_;
};

}  // namespace kiv
