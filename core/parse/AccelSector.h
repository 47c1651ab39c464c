#pragma once
// One logger memory sector of accelerometer data, decoded: a triplet per sample slot,
// run markers (0, 0, count) with their lengths, interleaved magnetometer triplets and
// the damaged slots. A damaged sector is blanked so that no bad value reaches analysis.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <boost/container/flat_map.hpp>

#include "core/parse/AccelSample.h"
#include "core/parse/AccelSampleFlag.h"
#include "core/parse/AccelSectionSettings.h"

namespace kiv {

class AccelSector {
public:
    struct LoadParams {
        AccelSectionSettings settings;
        AccelSample lastGood{};
        std::uint32_t payloadBytes = 0;
        bool valid = true;  // the trailer's validity bit for this sector
        // Decoding a sector again: what it has to say was said the first time.
        bool quiet = false;
    };

    // Value of every slot of a blanked sector.
    static constexpr std::uint16_t kBlankedValue = 1;

    void reset();
    void loadFromBytes(const std::vector<std::uint8_t>& bytes, std::size_t offset, const LoadParams& params);
    void setMagnetometerSample(std::uint32_t slot, std::uint8_t b0, std::uint8_t b1, std::uint8_t b2,
                               std::uint8_t extra);

    std::uint32_t slotCount() const { return static_cast<std::uint32_t>(samples.size() / 3); }
    std::uint32_t magSlotCount() const { return static_cast<std::uint32_t>(magSamples.size() / 3); }
    AccelSample slot(std::uint32_t k) const { return {samples[3 * k], samples[3 * k + 1], samples[3 * k + 2]}; }
    // True for a slot (0, 0, n > 0): the columns expand it into n repetitions of the sample before.
    static bool repeatsSampleBefore(const std::uint16_t* slot) { return slot[0] == 0 && slot[1] == 0 && slot[2] != 0; }

    std::uint32_t sampleCount = 0;
    std::uint32_t startSample = 0;
    bool startsWithRun = false;
    bool hasConsecutiveRuns = false;
    std::vector<std::uint16_t> samples;
    std::vector<std::uint16_t> magSamples;
    // Ordered maps of the few exceptional slots; flat, as a week of sectors holds many.
    boost::container::flat_map<std::uint32_t, AccelSampleFlag> sampleFlags;
    boost::container::flat_map<std::uint32_t, std::uint32_t> magMarkers;
    boost::container::flat_map<std::uint32_t, std::uint32_t> runs;
    AccelSample lastGood{};
    std::uint32_t bytesPerSample = 3;
    bool runCountPlusOne = false;
    bool valid = true;
    bool allErased = false;
    bool allZero = false;
    bool someErased = false;
    bool someZero = false;
    bool somePartialZero = false;

private:
    bool quiet_ = false;

    struct Group;
    enum class GroupKind { Sample, RunMarker };

    GroupKind classify(Group& group, std::uint32_t slot);
    // Stores a classified accelerometer group in `slot`; returns the run count (0 for a sample).
    std::uint32_t storeGroup(Group& group, GroupKind kind, std::uint32_t slot, bool& previousWasRun);
    void decodePlain(const std::uint8_t* data, std::uint32_t slots);
    void decodeInterleaved(const std::uint8_t* data, std::uint32_t slots);
    void flagConsecutiveRuns();
    void flagImplausibleRuns(const AccelSectionSettings& settings);
    void blank();
    void summariseFlags();
};

}  // namespace kiv
