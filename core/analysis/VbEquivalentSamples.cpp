#include "core/analysis/VbEquivalentSamples.h"

#include <algorithm>

#include "core/analysis/RoundHalfToEven.h"
#include "core/parse/DatxDataSection_Accelerometer.h"
#include "core/parse/Utilities.h"

namespace kiv {

namespace {

constexpr std::uint16_t kTopCode = 253;

// The posture value of one code: the thigh's x axis, flipped unless the logger was worn
// inverted, on the scale the posture thresholds were set on.
std::uint16_t postureValue(std::uint16_t code, bool invert)
{
    const auto v = static_cast<float>(invert ? code : 255 - code);
    const int y = roundHalfToEven((v / 64.0f - 2.0f) * 160.0f - 10.0f);
    return static_cast<std::uint16_t>(std::clamp(y, 0, int{kTopCode}));
}

// Smooths the posture values in place, each step reading the already-smoothed left neighbour,
// then keeps every e-th value (e = rate / 10).
void smoothAndDecimate(std::vector<std::uint16_t>& a, std::uint32_t e, bool padded, std::vector<std::uint16_t>& out)
{
    const std::size_t n = a.size();
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const int h = roundHalfToEven(static_cast<float>(a[i - 1]) * 0.5f + static_cast<float>(a[i]) +
                                      static_cast<float>(a[i + 1]) * 0.5f);
        a[i] = static_cast<std::uint16_t>(h / 2);
    }
    // The legacy length is n / e + 1 (one more for some rates), but for rates whose factor
    // leaves a remainder of 2 or more the last kept sample lands one slot further; the series
    // is made long enough for every sample it keeps.
    const std::size_t lastSlot = n >= 2 ? (n - 2) / e + 1 : 0;
    const std::size_t size = std::max(n / e + (padded ? 1 : 0) + 1, lastSlot + 1);
    out.assign(size, 0);
    out[0] = a[0];
    for (std::size_t i = 1; i < n; i += e)
        out[i / e + 1] = a[i];
}

}  // namespace

std::uint16_t convertToVbCode(std::uint16_t raw, std::uint32_t fullScale, std::uint32_t rangeG)
{
    if (fullScale == 256 && rangeG == 2)
        return raw;
    const double range = rangeG;
    const double g = static_cast<double>(raw) / fullScale * range * 2.0 - range;
    const int code = roundHalfAwayFromZero(g * 64.0) + 128;
    return static_cast<std::uint16_t>(std::clamp(code, 1, int{kTopCode}));
}

void makeVbEquivalentSamples(const std::vector<std::uint16_t>& x, std::vector<std::uint16_t>& out,
                             std::uint32_t fullScale, std::uint32_t rangeG, std::uint32_t rate, bool invert)
{
    const std::uint32_t e = rate / kVbEquivalentFrequency;
    if (x.empty() || e == 0) {
        out.clear();
        return;
    }
    std::vector<std::uint16_t> a(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        a[i] = postureValue(convertToVbCode(x[i], fullScale, rangeG), invert);
    smoothAndDecimate(a, e, e == 4 || e == 8, out);
}

void makeVbEquivalentSamplesFromChunks(const DatxDataSection_Accelerometer& section, std::vector<std::uint16_t>& out)
{
    const AccelDataChunkList& chunks = section.chunkList;
    const std::uint32_t e = chunks.settings.sampleRate / kVbEquivalentFrequency;
    const std::uint32_t n = chunks.totalSamples;
    if (n == 0 || e == 0) {
        out.clear();
        return;
    }
    const std::uint32_t fullScale = section.settings.fullScale();
    const std::uint32_t rangeG = section.settings.rangeG;

    // The chunks are read in place rather than through a selection: a selection of the whole
    // recording would copy its first and last chunk.
    std::vector<std::uint16_t> a;
    a.reserve(n);
    for (const auto& chunk : chunks.chunks) {
        if (a.size() >= n)
            break;
        if (const auto* run = dynamic_cast<const AccelChunk_Compressed*>(chunk.get())) {
            for (std::size_t r = 0; r < run->recordCount() && a.size() < n; ++r) {
                const std::uint16_t v =
                    postureValue(convertToVbCode(run->recordSample(r)[0], fullScale, rangeG), false);
                const std::size_t copies = std::min<std::size_t>(std::size_t{run->recordRun(r)} + 1, n - a.size());
                a.insert(a.end(), copies, v);
            }
        } else {
            const auto& samples = static_cast<const AccelChunk_Uncompressed&>(*chunk).samples;
            for (std::size_t i = 0; i + 2 < samples.size() && a.size() < n; i += 3)
                a.push_back(postureValue(convertToVbCode(samples[i], fullScale, rangeG), false));
        }
    }
    // A chunk list holding fewer samples than it counts reads as zero samples beyond its end.
    a.resize(n, postureValue(convertToVbCode(0, fullScale, rangeG), false));
    smoothAndDecimate(a, e, e == 4 || e == 5 || e == 8, out);
}

}  // namespace kiv
