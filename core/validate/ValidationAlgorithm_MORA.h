#pragma once
// The default valid-day validation. From a recording's chunks and samples it judges each
// calendar day a valid wear day or not, writes non-wear, stuck-sensor and data-error ranges,
// marks the chunks of invalid still episodes for the analysis, and, when enabled, mirrors
// data worn upside down and flips the axes of a misaligned logger.

#include <cstdint>
#include <vector>

#include "core/validate/MoraEpoch.h"
#include "core/validate/ValidationAlgorithm.h"

namespace kiv {

class AccelDataChunkList;
class DatxDataSection_Accelerometer;

class ValidationAlgorithm_MORA : public ValidationAlgorithm {
public:
    // An epoch above the stepping threshold counts as stepping only with at most this many
    // filtered extrema: more means shaking, not strides.
    static constexpr std::uint32_t kMostPeaksOfStepping = 30;
    static constexpr std::uint32_t kEpochSeconds = 15;

    ValidationAlgorithm_MORA() { name = "MORA"; }

    void validate(DatxFileParser& parser) override;

    std::uint16_t upperBandLimit = 0;
    std::uint16_t lowerBandLimit = 0;
    std::int32_t stillThreshold = 6;
    std::int32_t steppingThreshold = 4000;

private:
    void setBandAndThresholds();
    void analyseDays(const DateTime& start);
    void analyseDay(std::size_t day, double step);
    void analyseEpochs(std::size_t day, double share);
    MoraEpoch computeEpoch(std::uint32_t first, std::uint32_t last) const;
    void computeEpochMeans(MoraEpoch& epoch) const;
    void findDominantFaces(std::size_t day, double share);
    void correctPartialInvertedWear(std::size_t day);
    void invertSampleRange(std::uint32_t first, std::uint32_t last);
    void addNonWearRanges();
    void addStuckRanges();
    void addDataErrorRanges();
    bool isSteppingEpoch(const MoraEpoch& epoch) const;
    double dataErrorSeconds(std::uint32_t first, std::uint32_t last) const;

    // Set for the duration of one validate call.
    DatxDataSection_Accelerometer* section_ = nullptr;
    std::uint32_t sampleRate_ = 0;
    // Sample numbers of the chunks and sectors per sample of the range list.
    std::uint32_t rangeDivisor_ = 1;
    std::vector<MoraEpoch> epochs_;
};

}  // namespace kiv
