/*
 * Grows and shrinks the code vector and the heading vector together, one zero heading per triplet,
 * and supplies versions of splitAxes and computeHeading that do nothing and leave their arguments
 * untouched.
 */
#include "core/parse/DataChunks/MagData/MagChunk.h"

namespace kiv {

void MagChunk::appendValues(const std::vector<std::uint16_t>& values, std::size_t first, std::size_t last)
{
    // `last` is inclusive. A range that is reversed or runs past the end appends nothing at all,
    // not the part that would fit.
    if (first > last || last >= values.size())
        return;
    samples.insert(samples.end(), values.begin() + static_cast<std::ptrdiff_t>(first),
                   values.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    // Values 3 to 8 are six codes, so (8 - 3 + 1) / 3 adds two headings.
    headings.resize(headings.size() + (last - first + 1) / 3, 0.0f);
}

void MagChunk::appendVector(const std::vector<std::uint16_t>& values)
{
    samples.insert(samples.end(), values.begin(), values.end());
    headings.resize(headings.size() + values.size() / 3, 0.0f);
}

void MagChunk::splitAxes(std::vector<std::uint16_t>&, std::vector<std::uint16_t>&, std::vector<std::uint16_t>&) const
{
}

void MagChunk::computeHeading(const std::vector<float>&, const std::vector<float>&, const std::vector<float>&,
                              const std::vector<float>&, const std::vector<float>&, std::uint32_t)
{
}

AccelSample MagChunk::takeLastTriplet()
{
    if (samples.size() < 3)
        return {0, 0, 0};
    const AccelSample last{samples[samples.size() - 3], samples[samples.size() - 2], samples.back()};
    samples.resize(samples.size() - 3);
    if (!headings.empty())
        headings.pop_back();
    return last;
}

}  // namespace kiv
