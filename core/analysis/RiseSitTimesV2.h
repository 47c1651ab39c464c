#pragma once
// Post-analysis "PA_RISE_SIT_TIME_V2": the moments the wearer rose and sat down, found at the
// posture-transition entries that the STAC analysis leaves in the sample-by-sample chunks.
//
// It reads them only once the analyser has marked the recording analysed, and the analyser
// does that after running its post-analyses: the first analysis of a recording leaves this one
// empty, and the transitions appear when the post-analyses run again for the analysed recording,
// as the batch processor does before an export that reads them.

#include <cstdint>
#include <map>
#include <memory>

#include "core/analysis/PostAnalysis.h"
#include "core/analysis/TransitionV2.h"
#include "core/parse/DateTime.h"

namespace kiv {

class AccelDataChunkList;

class RiseSitTimesV2 : public PostAnalysis {
public:
    static constexpr const char* kKey = "PA_RISE_SIT_TIME_V2";

    explicit RiseSitTimesV2(std::string key = kKey) : PostAnalysis(std::move(key)) {}

    void run(const DatxFileParser& parser, const DatxFileValidator& validator, const KivAnalyser& analyser) override;
    void reset() override { transitions_.clear(); }

    void detectTransitions(AccelDataChunkList& chunks);

    const std::map<std::uint32_t, std::unique_ptr<TransitionV2>>& getTransitions() const { return transitions_; }
    std::uint32_t getWindowLength() const { return windowLength_; }
    const DateTime& getStart() const { return start_; }

private:
    std::map<std::uint32_t, std::unique_ptr<TransitionV2>> transitions_;
    std::uint32_t windowLength_ = 0;
    DateTime start_;
};

}  // namespace kiv
