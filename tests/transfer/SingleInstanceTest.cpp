// The single-instance guard between two peers of one program: the first runs on a thread of its
// own, as another process would, so that the second can wait for its acknowledgement.

#include <chrono>

#include <QDir>
#include <QMetaObject>
#include <QMutex>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "transfer/CustomQtLocalPeer.h"
#include "transfer/CustomQtLockedFile.h"

using kiv::CustomQtLocalPeer;
using kiv::CustomQtLockedFile;

namespace {

constexpr int kTimeoutMs = 5000;

// Runs one peer on a thread with its own event loop, so that a second peer on the test's thread
// may block while this one answers. The received list is shared between both threads and is
// touched only under the mutex.
class FirstInstance {
public:
    explicit FirstInstance(const QString& id) : peer_(new CustomQtLocalPeer(nullptr, id))
    {
        // Qt moves only objects without a parent to another thread, which is why the peer is built
        // with nullptr and deleted by hand.
        peer_->moveToThread(&thread_);
        // A direct connection runs the lambda on the thread that emits, so the message is stored
        // without a further pass through an event loop; this is why the list needs the mutex.
        QObject::connect(
            peer_, &CustomQtLocalPeer::messageReceived, peer_,
            [this](const QString& message) {
                QMutexLocker lock(&mutex_);
                received_ << message;
            },
            Qt::DirectConnection);
        thread_.start();
        // The blocking call asks on the peer's own thread and returns once client_ is set, so the
        // role is settled before a test creates its second peer.
        QMetaObject::invokeMethod(peer_, [this] { client_ = peer_->isClient(); }, Qt::BlockingQueuedConnection);
    }
    ~FirstInstance()
    {
        // The peer is deleted on the thread it lives on. This has to come before quit, because a
        // blocking queued call needs a running event loop, and wait has to come before the QThread
        // member is destroyed.
        QMetaObject::invokeMethod(peer_, [this] { delete peer_; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    bool wasClient() const { return client_; }
    // The first emits after the second has seen its acknowledgement and hung up.
    QStringList receivedWithin(int count, std::chrono::milliseconds limit)
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            {
                QMutexLocker lock(&mutex_);
                // Ends on the count or on the time limit, whichever comes first, and returns what
                // has arrived by then; a caller has to check the size before it indexes.
                if (received_.size() >= count || std::chrono::steady_clock::now() > until)
                    return received_;
            }
            // Sleeps after the lock's scope has ended, so that the peer's thread can add messages
            // meanwhile.
            QThread::msleep(10);
        }
    }

private:
    QThread thread_;
    CustomQtLocalPeer* peer_;
    // Starts as true, so that a call that never ran cannot pass for a first instance.
    bool client_ = true;
    QMutex mutex_;
    QStringList received_;
};

class SingleInstanceTest : public testing::Test {
protected:
    // Executable paths of their own, so that runs side by side never share a key.
    QString exe(const QString& relative) const { return folder_.path() + "/" + relative; }
    void TearDown() override
    {
        // Builds a peer for each path only to learn its lock file's name, then removes that file.
        for (const QString& id : {exe("kivtransfer"), exe("other/kivtransfer")})
            QFile::remove(CustomQtLocalPeer(nullptr, id).lockFileName());
    }

    QTemporaryDir folder_;
};

TEST_F(SingleInstanceTest, TheSecondHandsItsMessageToTheFirstWhole)
{
    FirstInstance first(exe("kivtransfer"));
    ASSERT_FALSE(first.wasClient());
    // A message of many reads arrives joined.
    const QStringList messages{"Already running", QString(300000, 'x'), QString::fromUtf8("Zürich ✓")};
    for (const QString& message : messages) {
        // Each message gets a new peer, gone before the next one starts, so the first instance has
        // to serve several connections in turn.
        CustomQtLocalPeer second(nullptr, exe("kivtransfer"));
        ASSERT_TRUE(second.isClient());
        EXPECT_TRUE(second.sendMessage(message, kTimeoutMs));
    }
    const QStringList received = first.receivedWithin(messages.size(), std::chrono::seconds(5));
    ASSERT_EQ(received.size(), messages.size());
    for (int i = 0; i < messages.size(); ++i)
        EXPECT_TRUE(received[i] == messages[i]) << "message " << i;
}

TEST_F(SingleInstanceTest, TheKeyIsThePathWhateverItsCaseAndOnlyThePath)
{
    struct Case {
        const char* second;
        bool runsAlongside;
    };
    // "KIVtransfer" differs from the first path in case alone and meets the same instance;
    // "other/kivtransfer" has the same file name in another folder and counts as a separate
    // program.
    for (const Case& c : {Case{"KIVtransfer", false}, Case{"other/kivtransfer", true}}) {
        SCOPED_TRACE(c.second);
        FirstInstance first(exe("kivtransfer"));
        ASSERT_FALSE(first.wasClient());
        CustomQtLocalPeer second(nullptr, exe(c.second));
        EXPECT_EQ(second.isClient(), !c.runsAlongside);
    }
}

TEST_F(SingleInstanceTest, AFirstInstanceThatHasGoneLeavesTheNextStartFirst)
{
    { FirstInstance gone(exe("kivtransfer")); }
    // The first instance was destroyed at the closing brace above, thread included, so this peer
    // must find the lock free.
    CustomQtLocalPeer next(nullptr, exe("kivtransfer"));
    EXPECT_FALSE(next.isClient());
}

TEST_F(SingleInstanceTest, WithTheLockHeldAndNobodyListeningTheMessageIsNotDelivered)
{
    CustomQtLocalPeer second(nullptr, exe("kivtransfer"));
    CustomQtLockedFile holder(second.lockFileName());
    ASSERT_TRUE(holder.open(QIODevice::ReadWrite));
    // The lock is taken through a file object alone, with no peer behind it: the second sees a
    // held lock and calls itself a client, but its message finds no listener and sendMessage
    // returns false.
    ASSERT_TRUE(holder.lock(CustomQtLockedFile::WriteLock, false));
    EXPECT_TRUE(second.isClient());
    EXPECT_FALSE(second.sendMessage("Already running", 400));
}

TEST(CustomQtLocalPeerKey, SixLettersOfTheNameTheChecksumAndTheSession)
{
    const QString id = "/opt/kiv/kiv-transfer2";
    // The hyphen in "kiv-transfer2" is skipped, so the six letters are "kivtra".
    EXPECT_TRUE(CustomQtLocalPeer::socketNameFor(id, "").startsWith("qtsingleapp-kivtra-"));
    EXPECT_EQ(CustomQtLocalPeer::socketNameFor(id, "3e"), CustomQtLocalPeer::socketNameFor(id, "") + "-3e");
    // Both paths end in the same name and have no session, so only the checksum of the path can
    // tell them apart.
    EXPECT_NE(CustomQtLocalPeer::socketNameFor(id, ""), CustomQtLocalPeer::socketNameFor("/opt/kiv2/kiv-transfer2", ""));
}

TEST(CustomQtLockedFile, RefusesTruncationAndLocksAgainstAnotherOpening)
{
    QTemporaryDir folder;
    const QString name = folder.path() + "/lock";
    CustomQtLockedFile first(name);
    EXPECT_FALSE(first.open(QIODevice::ReadWrite | QIODevice::Truncate));
    ASSERT_TRUE(first.open(QIODevice::ReadWrite));
    CustomQtLockedFile second(name);
    ASSERT_TRUE(second.open(QIODevice::ReadWrite));

    ASSERT_TRUE(first.lock(CustomQtLockedFile::WriteLock, false));
    EXPECT_FALSE(second.lock(CustomQtLockedFile::ReadLock, false));
    // Going from the write to the read lock needs no unlock in between, and a read lock can be
    // shared, so the second opening now gets its own.
    ASSERT_TRUE(first.lock(CustomQtLockedFile::ReadLock, false));
    EXPECT_TRUE(second.lock(CustomQtLockedFile::ReadLock, false));
    // The second still holds a read lock, so the upgrade is refused. The first loses its read lock
    // in the attempt and ends with NoLock; once the second unlocks, it can take the write lock
    // afresh.
    EXPECT_FALSE(first.lock(CustomQtLockedFile::WriteLock, false));
    EXPECT_EQ(first.lockMode(), CustomQtLockedFile::NoLock);
    ASSERT_TRUE(second.unlock());
    EXPECT_TRUE(first.lock(CustomQtLockedFile::WriteLock, false));
}

}  // namespace
