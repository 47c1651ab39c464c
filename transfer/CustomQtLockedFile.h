#pragma once
// A file that one process at a time may hold for writing (or several for reading): the lock of
// the single-instance guard. The lock is the operating system's advisory lock on the open file,
// so it ends with the process that holds it, however that process ends: a crashed instance
// never blocks the next start.

#include <QFile>
#include <QString>

namespace kiv {

class CustomQtLockedFile : public QFile {
public:
    enum LockMode { NoLock = 0, ReadLock = 1, WriteLock = 2 };

    CustomQtLockedFile() = default;
    explicit CustomQtLockedFile(const QString& name) : QFile(name) {}
    ~CustomQtLockedFile() override;

    // Refuses truncation: the file only stands for the lock and is never written.
    bool open(OpenMode mode) override;
    // Takes the lock in `mode` (NoLock unlocks), releasing another mode held first; without
    // `block` fails at once when another opening of the file (in any process) holds a
    // conflicting lock.
    bool lock(LockMode mode, bool block = true);
    bool unlock();
    bool isLocked() const { return lockMode_ != NoLock; }
    LockMode lockMode() const { return lockMode_; }

private:
    LockMode lockMode_ = NoLock;
};

}  // namespace kiv
