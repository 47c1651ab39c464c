/*
 * Keeps lockMode_ in step with the lock that flock has granted on this object's open handle. The
 * file must be opened first; lock() and unlock() only warn and return false otherwise. The mode is
 * stored after the system call succeeds, so a refused request never reports a lock.
 */
#include "transfer/CustomQtLockedFile.h"

#include <sys/file.h>

#include <cerrno>
#include <cstring>

#include <QtGlobal>

namespace kiv {

CustomQtLockedFile::~CustomQtLockedFile()
{
    if (isOpen())
        unlock();
}

bool CustomQtLockedFile::open(OpenMode mode)
{
    if (mode & QIODevice::Truncate) {
        qWarning("CustomQtLockedFile::open(): Truncate mode not allowed.");
        return false;
    }
    return QFile::open(mode);
}

bool CustomQtLockedFile::lock(LockMode mode, bool block)
{
    if (!isOpen()) {
        qWarning("CustomQtLockedFile::lock(): file is not opened");
        return false;
    }
    if (mode == NoLock)
        return unlock();
    if (mode == lockMode_)
        return true;
    // Changing modes releases first, as flock itself would between its two steps; a failed
    // change leaves no lock, and the mode says so.
    if (lockMode_ != NoLock && !unlock())
        return false;
    // For example, WriteLock with `block` false gives LOCK_EX | LOCK_NB, which makes flock return
    // at once instead of waiting.
    const int operation = (mode == ReadLock ? LOCK_SH : LOCK_EX) | (block ? 0 : LOCK_NB);
    int rc = 0;
    // A signal can interrupt a waiting flock with EINTR; that is no refusal, so the call is
    // repeated.
    do {
        rc = ::flock(handle(), operation);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // EWOULDBLOCK is the ordinary answer when someone else holds the lock, so it returns false
        // without a warning.
        if (errno != EWOULDBLOCK)
            qWarning("CustomQtLockedFile::lock(): flock failed: %s", std::strerror(errno));
        return false;
    }
    lockMode_ = mode;
    return true;
}

bool CustomQtLockedFile::unlock()
{
    if (!isOpen()) {
        qWarning("CustomQtLockedFile::unlock(): file is not opened");
        return false;
    }
    if (lockMode_ == NoLock)
        return true;
    if (::flock(handle(), LOCK_UN) != 0) {
        qWarning("CustomQtLockedFile::unlock(): flock failed: %s", std::strerror(errno));
        return false;
    }
    lockMode_ = NoLock;
    return true;
}

}  // namespace kiv
