/*
 * Lets the first running instance receive messages from later ones. The socket name is derived
 * from the program's id and login session, and the lock file is named after it, so instances that
 * compute the same name meet. isClient decides the role by trying the lock; sendMessage calls it
 * first and goes on only as a client. On the other side receiveConnection reads a length and that
 * many bytes, acknowledges them and emits the text.
 */
#include "transfer/CustomQtLocalPeer.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QThread>

namespace kiv {

namespace {

constexpr int kPrefixLength = 6;
constexpr int kRetryPauseMs = 250;
constexpr int kLengthWaitMs = 30000;
constexpr int kPieceWaitMs = 2000;
constexpr int kAckWaitMs = 1000;
// QDataStream writes a QByteArray as a 32-bit length followed by the bytes, so these four bytes
// must be in before the length can be read.
constexpr int kLengthBytes = 4;
const QByteArray kAck("ack");

// The kernel's audit login session: it stays the same for everything started from one login
// and differs between logins, as a desktop session does. This value means "not set".
constexpr quint64 kNoSession = 4294967295ULL;

}  // namespace

CustomQtLocalPeer::CustomQtLocalPeer(QObject* parent, const QString& appId)
    : QObject(parent), id_((appId.isEmpty() ? QCoreApplication::applicationFilePath() : appId).toLower())
{
    socketName_ = socketNameFor(id_, loginSession());
    server_ = new QLocalServer(this);
    lockFile_.setFileName(QDir(QDir::tempPath()).absolutePath() + "/" + socketName_ + "-lockfile");
    lockFile_.open(QIODevice::ReadWrite);
}

QString CustomQtLocalPeer::socketNameFor(const QString& id, const QString& session)
{
    // For "/opt/tools/transfer-app2" the last part is "transfer-app2", its letters are
    // "transferapp", and the prefix becomes "transf". The checksum covers the whole id, which
    // helps to tell apart programs of the same name in different folders.
    QString prefix = id.section('/', -1);
    prefix.remove(QRegularExpression("[^a-zA-Z]"));
    prefix.truncate(kPrefixLength);
    const QByteArray idBytes = id.toUtf8();
    QString name = "qtsingleapp-" + prefix + '-' +
                   QString::number(qChecksum(idBytes.constData(), static_cast<uint>(idBytes.size())), 16);
    if (!session.isEmpty())
        name += '-' + session;
    return name;
}

QString CustomQtLocalPeer::loginSession()
{
    QFile file("/proc/self/sessionid");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    bool ok = false;
    const quint64 session = file.readAll().trimmed().toULongLong(&ok);
    if (!ok || session == kNoSession)
        return {};
    // Session 26 gives "1a".
    return QString::number(session, 16);
}

bool CustomQtLocalPeer::isClient()
{
    // This instance already holds the lock and has been through the set-up below; a repeated call
    // must not listen or connect the signal again.
    if (lockFile_.isLocked())
        return false;
    // The lock is tried without waiting, so a later instance learns its role at once.
    if (!lockFile_.lock(CustomQtLockedFile::WriteLock, false))
        return true;
    // A socket file left by a crashed first instance would make listen fail; the lock says
    // nobody is serving it any more.
    QLocalServer::removeServer(socketName_);
    if (!server_->listen(socketName_))
        qWarning("QtSingleCoreApplication: listen on local socket failed, %s", qPrintable(server_->errorString()));
    connect(server_, &QLocalServer::newConnection, this, &CustomQtLocalPeer::receiveConnection);
    return false;
}

bool CustomQtLocalPeer::sendMessage(const QString& message, int timeout)
{
    if (!isClient())
        return false;

    QLocalSocket socket;
    bool connected = false;
    // Each of the two attempts gets half the time-out: 5000 ms means 2500, a pause of 250, then
    // 2500 more. The second try helps when the first instance has taken the lock but is not
    // listening yet. The write and the acknowledgement below each wait up to the full time-out
    // again.
    for (int attempt = 0; attempt < 2 && !connected; ++attempt) {
        if (attempt > 0)
            QThread::msleep(kRetryPauseMs);
        socket.connectToServer(socketName_);
        connected = socket.waitForConnected(timeout / 2);
    }
    if (!connected)
        return false;

    QDataStream stream(&socket);
    // The length counts UTF-8 bytes, not characters: "hé" is sent as length 3 and three bytes.
    stream << message.toUtf8();
    if (!socket.waitForBytesWritten(timeout))
        return false;
    if (!socket.waitForReadyRead(timeout))
        return false;
    return socket.read(kAck.size()) == kAck;
}

void CustomQtLocalPeer::receiveConnection()
{
    QLocalSocket* socket = server_->nextPendingConnection();
    if (!socket)
        return;

    // A client that has not sent its length within one wait is dropped, so a silent client
    // cannot hold the program's only thread for longer than that.
    while (socket->bytesAvailable() < kLengthBytes) {
        if (socket->state() == QLocalSocket::UnconnectedState || !socket->waitForReadyRead(kLengthWaitMs)) {
            qWarning("CustomQtLocalPeer: Peer disconnected");
            delete socket;
            return;
        }
    }

    QDataStream stream(socket);
    quint32 remaining = 0;
    stream >> remaining;
    QByteArray bytes;
    while (remaining > 0) {
        // Waits only when nothing is buffered, since the text may have arrived together with its
        // length. The limit applies to each wait, not to the whole message, so a long text may
        // take longer as long as pieces keep coming.
        if (socket->bytesAvailable() == 0 && !socket->waitForReadyRead(kPieceWaitMs)) {
            qWarning("CustomQtLocalPeer: Message reception failed %s", qPrintable(socket->errorString()));
            delete socket;
            return;
        }
        const QByteArray piece = socket->read(remaining);
        bytes += piece;
        // A message of 5000 bytes arriving as 3000 and 2000 leaves 2000 after the first turn and 0
        // after the second. Reading at most the remaining count keeps this from going below zero.
        remaining -= static_cast<quint32>(piece.size());
    }

    const QString message = QString::fromUtf8(bytes);
    // The acknowledgement goes out before the signal, so the sender's wait does not depend on how
    // long the connected slots take. Waiting for the disconnect gives the client time to read it
    // before the socket is deleted.
    socket->write(kAck);
    socket->waitForBytesWritten(kAckWaitMs);
    socket->waitForDisconnected(kAckWaitMs);
    delete socket;
    emit messageReceived(message);
}

}  // namespace kiv
