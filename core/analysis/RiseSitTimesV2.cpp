/*
 * Turns the posture changes stored in uncompressed chunks into rise and sit transitions, kept in a
 * map by transition sample. run admits only a parsed and analysed recording with three-axis
 * samples and records its start before the search, because detectTransitions passes that start to
 * every evaluation. Each qualifying entry becomes a rise or sit object that searches the samples
 * up to the next entry. The map owns these objects until the next reset.
 */
#include "core/analysis/RiseSitTimesV2.h"

#include <iterator>

#include "core/analysis/KivAnalyser.h"
#include "core/analysis/RiseTransitionV2.h"
#include "core/analysis/SitTransitionV2.h"
#include "core/analysis/ThreeAxisSamples.h"
#include "core/parse/DataChunks/AccelChunk_Uncompressed.h"
#include "core/parse/DatxDataSection_Accelerometer.h"
#include "core/parse/DatxFileParser.h"

namespace kiv {

void RiseSitTimesV2::run(const DatxFileParser& parser, const DatxFileValidator&, const KivAnalyser& analyser)
{
    // Clearing comes before the checks, so a run that returns early does not leave the transitions
    // of an earlier one.
    reset();
    if (parser.getStatus() != DATX_STATUS_OK || !analyser.isAnalysed())
        return;
    const DatxDataSection_Accelerometer* section = threeAxisAccelerometer(parser.getDataSection());
    if (section == nullptr || section->chunkList.totalSamples == 0)
        return;
    start_ = analyser.startDateTime;
    windowLength_ = TransitionV2::kWindowSeconds * section->settings.sampleRate;
    // The search moves the chunk list's selection, nothing of the recording itself.
    auto& chunks = const_cast<AccelDataChunkList&>(section->chunkList);
    try {
        detectTransitions(chunks);
    } catch (const AccelDataChunkList::InvalidChunkIndex&) {
        return;  // an inconsistent chunk list: what was found so far stays
    } catch (const AccelDataChunkList::InvalidChunkRangeSelection&) {
        return;
    }
    // Reached only after a complete search; the early returns leave the flag as it was.
    enabled = false;
}

void RiseSitTimesV2::detectTransitions(AccelDataChunkList& chunks)
{
    for (const auto& chunk : chunks.chunks) {
        // Chunks of other kinds fail the cast and are skipped.
        const auto* samples = dynamic_cast<const AccelChunk_Uncompressed*>(chunk.get());
        if (samples == nullptr || samples->postureTransitions.empty())
            continue;
        const auto& entries = samples->postureTransitions;
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            const PostureTransition& entry = it->second;
            if (entry.changed != 1)
                continue;
            std::unique_ptr<TransitionV2> transition;
            // A thigh only half-way up or down has not finished the move.
            if (entry.toClass == TransitionV2::kUprightClass && entry.fromClass != TransitionV2::kBetweenClass)
                transition = std::make_unique<RiseTransitionV2>();
            else if (entry.fromClass == TransitionV2::kUprightClass && entry.toClass != TransitionV2::kBetweenClass)
                transition = std::make_unique<SitTransitionV2>();
            else
                continue;
            transition->fromClass = entry.fromClass;
            transition->toClass = entry.toClass;
            const auto next = std::next(it);
            // The search ends at the next entry, whether or not that entry qualifies, or at the
            // chunk's last sample when there is none.
            const std::uint32_t last = next == entries.end() ? samples->lastSample() : next->first;
            transition->evaluate(chunks, start_, it->first, last);
            // The first transition found at a sample keeps it.
            transitions_.try_emplace(transition->transitionSample, std::move(transition));
        }
    }
}

}  // namespace kiv
