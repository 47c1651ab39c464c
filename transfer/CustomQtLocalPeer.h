#pragma once
// One side of the single-instance guard. The first instance of the program (per executable
// path and login session) holds the lock file and listens on a local socket; a later instance
// finds the lock taken and sends its message over the socket, which the first acknowledges.

#include <QObject>
#include <QString>

#include "transfer/CustomQtLockedFile.h"

class QLocalServer;

namespace kiv {

class CustomQtLocalPeer : public QObject {
    Q_OBJECT
public:
    // An empty `appId` stands for the path of the running executable; either is lower-cased.
    explicit CustomQtLocalPeer(QObject* parent = nullptr, const QString& appId = QString());

    // True when another instance holds the lock. The first call that finds it free takes it
    // and starts listening.
    bool isClient();
    // True when the first instance received and acknowledged `message` within the time-outs.
    bool sendMessage(const QString& message, int timeout);

    QString applicationId() const { return id_; }
    // "qtsingleapp-", up to six letters of the executable's name, "-", the checksum of the
    // whole id in hexadecimal and, where the platform knows one, "-" and the login session.
    static QString socketNameFor(const QString& id, const QString& session);
    // The login session of this process in hexadecimal; empty when there is none.
    static QString loginSession();
    // The lock file beside the socket, in the temporary folder.
    QString lockFileName() const { return lockFile_.fileName(); }

signals:
    void messageReceived(const QString& message);

private slots:
    void receiveConnection();

private:
    QString id_;
    QString socketName_;
    QLocalServer* server_ = nullptr;
    CustomQtLockedFile lockFile_;
};

}  // namespace kiv
