#pragma once
// The process's animation clock in the test's hands: QML animations, transitions and Timers move
// only when the test moves this clock on, frame by frame, however long the machine holds the
// test's thread up meanwhile. On the real clock a busy machine lets time run on unseen, and a fade
// that the test means to cut short has ended before the test gets to it.

#include <algorithm>

#include <QAbstractAnimation>
#include <QCoreApplication>
#include <QEvent>
#include <QVariantAnimation>

namespace kiv::test {

class AnimationClock : public QAnimationDriver {
public:
    // One frame of a 60 Hz screen, as the real clock ticks.
    static constexpr int kFrameMs = 16;

    AnimationClock()
    {
        install();
        // While nothing runs but Timers (pauses), Qt leaves its animation clock and waits on a
        // timer of wall time; an endless animation of the clock's own keeps every Timer on it.
        keepAlive_.setStartValue(0.0);
        keepAlive_.setEndValue(1.0);
        keepAlive_.setDuration(1000);
        keepAlive_.setLoopCount(-1);
        keepAlive_.start();
        settle();
        // Qt counts the first step of a driver from its own last step, on the real clock: the
        // wall time since then goes into this step, before any animation of the test runs.
        advanceAnimation();
        settle();
    }
    ~AnimationClock() override
    {
        keepAlive_.stop();
        uninstall();
    }
    AnimationClock(const AnimationClock&) = delete;
    AnimationClock& operator=(const AnimationClock&) = delete;

    // Milliseconds the clock has been moved on since it was made.
    qint64 now() const { return now_; }

    // Moves the clock on by `ms`, a frame at a time, handling the events of each frame.
    void advanceBy(int ms)
    {
        for (int moved = 0; moved < ms; moved += kFrameMs)
            frame(std::min(kFrameMs, ms - moved));
    }

    // Moves the clock on a frame at a time until `done` holds, by `limitMs` at most; whether it
    // held.
    template <typename Done>
    bool advanceUntil(Done done, int limitMs)
    {
        settle();
        for (int moved = 0; !done(); moved += kFrameMs) {
            if (moved >= limitMs)
                return false;
            frame(kFrameMs);
        }
        return true;
    }

    // Qt's time since it last started this driver.
    qint64 elapsed() const override { return sinceStart_; }
    // Qt never moves this clock: only the test does.
    void advance() override {}

protected:
    void start() override
    {
        sinceStart_ = 0;
        QAnimationDriver::start();
    }

private:
    void frame(int ms)
    {
        sinceStart_ += ms;
        now_ += ms;
        advanceAnimation();
        settle();
    }
    // What an animation step set going: transitions and Timers start on queued calls, and the
    // items they are done with are deleted later.
    static void settle()
    {
        for (int pass = 0; pass < 2; ++pass) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    qint64 sinceStart_ = 0;
    qint64 now_ = 0;
    QVariantAnimation keepAlive_;
};

}  // namespace kiv::test
