#pragma once
// One value per dice face (1 upright, 2 back, 3 right, 4 left, 5 front, 6 upside down), all
// six present from the start and visited in the order 1, 6, 2, 5, 4, 3.

#include <array>
#include <cstddef>
#include <stdexcept>

namespace kiv {

enum DiceFace : int {
    FACE_UPRIGHT = 1,
    FACE_BACK = 2,
    FACE_RIGHT = 3,
    FACE_LEFT = 4,
    FACE_FRONT = 5,
    FACE_UPSIDE_DOWN = 6,
};

template <typename T>
class DiceFaceTable {
public:
    class InvalidFace : public std::runtime_error {
    public:
        InvalidFace() : std::runtime_error("Invalid dice face") {}
    };

    static constexpr std::array<int, 6> kOrder{FACE_UPRIGHT, FACE_UPSIDE_DOWN, FACE_BACK,
                                               FACE_FRONT,   FACE_LEFT,        FACE_RIGHT};

    T& operator[](int face) { return values_[slot(face)]; }
    const T& operator[](int face) const { return values_[slot(face)]; }
    bool operator==(const DiceFaceTable&) const = default;

private:
    static std::size_t slot(int face)
    {
        if (face < FACE_UPRIGHT || face > FACE_UPSIDE_DOWN)
            throw InvalidFace();
        return static_cast<std::size_t>(face - 1);
    }

    std::array<T, 6> values_{};
};

}  // namespace kiv
