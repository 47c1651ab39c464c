/*
 * Smooths a series of 16-bit samples in two ways, each giving one output per input and an empty
 * output for empty input.
 */
#include "core/analysis/SampleSmoothing.h"

#include <algorithm>

#include "core/analysis/RoundHalfToEven.h"

namespace kiv {

void boxcarAverage(std::uint32_t k, const std::vector<std::uint16_t>& in, std::vector<std::uint16_t>& out)
{
    const std::int64_t n = static_cast<std::int64_t>(in.size());
    // The output is zeroed before the input is read, so in and out must be different vectors.
    out.assign(in.size(), 0);
    if (n == 0)
        return;
    const std::int64_t half = k;
    // Every index is clamped, so a series shorter than the window repeats its end samples.
    const auto at = [&](std::int64_t i) {
        return std::int64_t{in[static_cast<std::size_t>(std::clamp<std::int64_t>(i, 0, n - 1))]};
    };
    std::int64_t sum = 0;
    for (std::int64_t t = -half; t <= half; ++t)
        sum += at(t);
    const auto width = static_cast<float>(2 * half + 1);
    for (std::int64_t j = 0; j < n; ++j) {
        // The sum starts centred on sample 0 and slides one on before each write, so the window of
        // j is centred on j + 1. With k = 1 and {10, 20, 40}, the first sum 10 + 10 + 20 becomes
        // 70, and out[0] is 70 / 3 rounded to 23.
        sum += at(j + half + 1);
        sum -= at(j - half);
        out[static_cast<std::size_t>(j)] =
            static_cast<std::uint16_t>(roundHalfToEven(static_cast<float>(sum) / width));
    }
}

void smoothSamples(const std::vector<std::uint16_t>& in, std::vector<std::uint16_t>& out)
{
    const std::size_t n = in.size();
    out.assign(n, 0);
    if (n == 0)
        return;
    if (n == 1) {
        out[0] = in[0];
        return;
    }
    // Integer division drops the fraction: 3 followed by 4 gives 13 / 4 = 3.
    out[0] = static_cast<std::uint16_t>((3u * in[0] + in[1]) / 4u);
    for (std::size_t i = 1; i + 1 < n; ++i)
        out[i] = static_cast<std::uint16_t>((in[i - 1] + 2u * in[i] + in[i + 1]) / 4u);
    out[n - 1] = static_cast<std::uint16_t>((in[n - 2] + 3u * in[n - 1]) / 4u);
}

}  // namespace kiv
