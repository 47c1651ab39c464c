/*
 * Gives both kinds of chunk the same operations for appending values, reading columns and setting
 * the orientation. Appends and clearing work on data(), the storage a derived class supplies,
 * while column reads go through expandedSamples(), where runs are already unrolled. Derived
 * classes call setOrientationFrom once their reference sample is known.
 */
#include "core/parse/DataChunks/AccelChunk.h"

#include <algorithm>

#include "core/parse/DataChunks/CentredMovingAverage.h"

namespace kiv {

void AccelChunk::clear()
{
    data().clear();
    sectorEnds.clear();
    sectorIndices.clear();
}

void AccelChunk::appendValues(const std::vector<std::uint16_t>& values, std::size_t first, std::size_t last)
{
    // Both ends are inclusive, so 3 to 5 appends three values; a range that does not fit, or any
    // range on an empty vector, appends nothing.
    if (first > last || last >= values.size())
        return;
    data().insert(data().end(), values.begin() + static_cast<std::ptrdiff_t>(first),
                   values.begin() + static_cast<std::ptrdiff_t>(last) + 1);
}

void AccelChunk::appendVector(const std::vector<std::uint16_t>& values)
{
    data().insert(data().end(), values.begin(), values.end());
}

std::uint32_t AccelChunk::lastSample() const
{
    const std::uint32_t count = getSampleCount();
    // A chunk starting at 100 with 50 samples ends at 149. Without the empty case, one starting at
    // 0 would wrap to the largest index.
    return count == 0 ? startSample : startSample + count - 1;
}

void AccelChunk::getChannels(const AxisSelection& wanted, std::vector<std::uint16_t>& x,
                             std::vector<std::uint16_t>& y, std::vector<std::uint16_t>& z) const
{
    const std::vector<std::uint16_t> triplets = expandedSamples();
    const std::size_t count = triplets.size() / 3;
    std::vector<std::uint16_t>* columns[3] = {&x, &y, &z};
    for (int axis = 0; axis < 3; ++axis) {
        // Columns not asked for keep their previous contents and size.
        if (!wanted[axis])
            continue;
        columns[axis]->resize(count);
        for (std::size_t i = 0; i < count; ++i)
            (*columns[axis])[i] = triplets[3 * i + axis];
    }
}

void AccelChunk::getSmoothedChannels(const AxisSelection& wanted, std::vector<std::uint16_t>& x,
                                     std::vector<std::uint16_t>& y, std::vector<std::uint16_t>& z) const
{
    getChannels(wanted, x, y, z);
    std::vector<std::uint16_t>* columns[3] = {&x, &y, &z};
    std::vector<std::uint16_t> smoothed;
    for (int axis = 0; axis < 3; ++axis) {
        if (!wanted[axis])
            continue;
        centredMovingAverage(smoothingHalfWindow(), *columns[axis], smoothed);
        // After the swap `smoothed` holds the old column, which serves as scratch for the next
        // axis.
        columns[axis]->swap(smoothed);
    }
}

void AccelChunk::setOrientationFrom(const AccelSample& reference, const AccelSectionSettings& settings)
{
    const auto [pitch, roll] = calculatePitchRoll(settings.rangeG, settings.fullScale(), reference);
    orientation.pitch = pitch;
    orientation.roll = roll;
    orientationToClockBin(orientation);
}

}  // namespace kiv
