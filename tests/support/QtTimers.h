#pragma once
// Qt timers under the test's control: instead of waiting for a timer, a test finds it among
// an object's children and fires it, so timing is checked without any wall-clock wait.

#include <QMetaObject>
#include <QObject>
#include <QTimer>

namespace kiv::test {

// The one timer among `owner`'s direct children.
inline QTimer* onlyTimerOf(QObject& owner)
{
    const auto timers = owner.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
    return timers.size() == 1 ? timers.front() : nullptr;
}

// Delivers one timeout, as the event loop would once the interval has passed. False (and no
// timeout) when the timer is not running.
inline bool fire(QTimer& timer)
{
    if (!timer.isActive())
        return false;
    return QMetaObject::invokeMethod(&timer, "timeout", Qt::DirectConnection);
}

}  // namespace kiv::test
