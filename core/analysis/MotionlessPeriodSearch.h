#pragma once
// Finds stretches of raw three-axis samples during which the logger does not move: a search
// for a sample that repeats exactly, then tracking while every sample stays within a tolerance
// of it. Shared by the passes that look for a logger taken off.
#include <cstddef>
#include <cstdint>

namespace kiv {

class KivRangeDataList_Fast;
struct ThreeAxisSamples;

class MotionlessPeriodSearch {
public:
    // `searchSamples` exact repeats start the tracking; `tolerance` is the largest change of one
    // axis that still counts as motionless.
    MotionlessPeriodSearch(std::uint32_t searchSamples, std::uint32_t tolerance);

    // Back to searching from the (0, 0, 0) reference.
    void restart();
    // Feeds sample `index` of the three columns. True when it broke a tracked period, which
    // `broken` then holds until the next break.
    bool feed(const ThreeAxisSamples& samples, std::size_t index);
    // Feeds samples [from, to) and adds every period that breaks after at least `minimumCount`
    // motionless samples to `nonWear`, in list samples.
    void collect(const ThreeAxisSamples& samples, std::size_t from, std::size_t to, std::uint64_t minimumCount,
                 KivRangeDataList_Fast& nonWear);

    struct Period {
        std::size_t start = 0;
        std::size_t end = 0;
        std::uint64_t motionlessCount = 0;
    };

    bool tracking = false;
    Period broken;
    // The period being searched for or tracked.
    std::size_t periodStart = 0;
    std::size_t periodEnd = 0;
    std::uint64_t motionlessCount = 0;

private:
    void takeReference(std::uint16_t x, std::uint16_t y, std::uint16_t z, std::size_t index);

    std::uint32_t searchSamples_;
    std::uint32_t tolerance_;
    std::uint16_t refX_ = 0;
    std::uint16_t refY_ = 0;
    std::uint16_t refZ_ = 0;
    std::uint64_t repeats_ = 0;
};

}  // namespace kiv
