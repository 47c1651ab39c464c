#pragma once
// An owned object that its owner's thread replaces while other threads may read it. The owner
// uses it like a pointer; another thread takes share() and keeps the object alive for as long
// as it reads, so a replacement never frees an object under a reader.

#include <memory>
#include <mutex>
#include <utility>

namespace kiv {

template <typename T>
class SharedSlot {
public:
    explicit SharedSlot(std::shared_ptr<T> initial) : object_(std::move(initial)) {}
    SharedSlot(const SharedSlot&) = delete;
    SharedSlot& operator=(const SharedSlot&) = delete;

    template <typename U>
    SharedSlot& operator=(std::unique_ptr<U> replacement)
    {
        replace(std::shared_ptr<T>(std::move(replacement)));
        return *this;
    }
    template <typename U>
    SharedSlot& operator=(std::shared_ptr<U> replacement)
    {
        replace(std::move(replacement));
        return *this;
    }

    // For the owner's thread, the only one that replaces the object.
    T& operator*() const { return *object_; }
    T* operator->() const { return object_.get(); }
    explicit operator bool() const { return object_ != nullptr; }

    // For any other thread.
    std::shared_ptr<T> share() const
    {
        std::lock_guard lock(mutex_);
        return object_;
    }

private:
    void replace(std::shared_ptr<T> replacement)
    {
        std::shared_ptr<T> retired;
        {
            std::lock_guard lock(mutex_);
            retired = std::exchange(object_, std::move(replacement));
        }
        // The replaced object goes here, outside the lock, unless a reader still holds it.
    }

    mutable std::mutex mutex_;
    std::shared_ptr<T> object_;
};

}  // namespace kiv
