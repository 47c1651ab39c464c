#pragma once
// A progress value from 0 to 1 written by a reading thread and polled by the UI thread.
// Copies take the value, each keeping a mutex of its own.

#include <mutex>

namespace kiv {

class GuardedProgress {
public:
    GuardedProgress() = default;
    GuardedProgress(const GuardedProgress& other) : value_(other.get()) {}
    GuardedProgress& operator=(const GuardedProgress& other)
    {
        if (this != &other) {
            set(other.get());
        }
        return *this;
    }

    void set(double value)
    {
        std::lock_guard lock(mutex_);
        value_ = value;
    }
    // Keeps the larger of the held value and `value`.
    void raise(double value)
    {
        std::lock_guard lock(mutex_);
        if (value > value_)
            value_ = value;
    }
    double get() const
    {
        std::lock_guard lock(mutex_);
        return value_;
    }

private:
    mutable std::mutex mutex_;
    double value_ = 0.0;
};

}  // namespace kiv
