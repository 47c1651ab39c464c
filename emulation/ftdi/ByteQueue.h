#pragma once
// A first-in first-out byte buffer for the emulated ports: appends at the back, takes from
// the front, and reuses its storage, so streaming a long download costs no allocation per byte.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kiv::ftdi::emu {

class ByteQueue {
public:
    std::size_t size() const { return bytes_.size() - head_; }
    bool empty() const { return size() == 0; }

    void append(const std::uint8_t* data, std::size_t n)
    {
        if (head_ > 0 && head_ >= bytes_.size() / 2) {
            bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(head_));
            head_ = 0;
        }
        bytes_.insert(bytes_.end(), data, data + n);
    }

    // Moves the first n bytes (n <= size()) into `out`.
    void take(std::uint8_t* out, std::size_t n)
    {
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(head_), n, out);
        head_ += n;
        if (head_ == bytes_.size())
            clear();
    }

    void clear()
    {
        bytes_.clear();
        head_ = 0;
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t head_ = 0;
};

}  // namespace kiv::ftdi::emu
