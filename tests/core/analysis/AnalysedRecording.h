#pragma once
// A kit recording parsed and analysed by one algorithm into an analyser's lists.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/analysis/AlgorithmInputs.h"
#include "core/analysis/AlgorithmOutputs.h"
#include "core/analysis/AlgorithmParams.h"
#include "core/analysis/KivAnalyser.h"
#include "core/analysis/KivRangeData_Stepping.h"
#include "core/parse/DatxDataSection_Accelerometer.h"
#include "core/validate/DatxFileValidator.h"
#include "tests/core/analysis/RangeListFixtures.h"
#include "tests/support/ScriptedRecording.h"
#include "tests/support/TempFolder.h"

namespace kiv::test {

// The types of a list's ranges, in order.
inline std::vector<int> typesOf(const KivRangeDataList_Fast& list)
{
    std::vector<int> types;
    for (const auto& r : list.ranges())
        types.push_back(r->type);
    return types;
}

// The analyser's lists as an algorithm's outputs.
inline AlgorithmOutputs outputsOf(KivAnalyser& analyser)
{
    return AlgorithmOutputs(analyser.mainRanges, analyser.secondRanges, analyser.thirdRanges, analyser.eventRanges,
                            analyser.taggedRanges, analyser.stepLevels, analyser.timeInBed);
}

// The samples of the step events of every stepping range of the list, in order.
inline std::vector<std::uint32_t> stepEventSamples(const KivRangeDataList_Fast& list)
{
    std::vector<std::uint32_t> events;
    for (const auto& r : list.ranges())
        if (const auto* stepping = dynamic_cast<const KivRangeData_Stepping*>(r.get()))
            for (const auto& entry : stepping->steps)
                events.push_back(entry.first);
    return events;
}

// Runs the algorithm over the section into the analyser's lists.
inline std::int32_t analyseInto(KivAnalyser& analyser, AnalysisAlgorithm& algorithm, const DatxDataSection& section,
                                const DatxFileValidator& validator, const AlgorithmParams& params = AlgorithmParams())
{
    const AlgorithmInputs inputs(section, validator, params);
    AlgorithmOutputs outputs = outputsOf(analyser);
    return algorithm.analyse(inputs, outputs);
}

struct AnalysedRecording {
    explicit AnalysedRecording(const ScriptedRecording& recording)
        : parser(recording.parse(folder.str() + "/", "analysed"))
    {
    }

    DatxDataSection_Accelerometer& section()
    {
        return static_cast<DatxDataSection_Accelerometer&>(parser->getDataSection());
    }

    std::int32_t analyse(AnalysisAlgorithm& algorithm, const AlgorithmParams& params = AlgorithmParams())
    {
        return analyseInto(analyser, algorithm, parser->getDataSection(), validator, params);
    }

    std::vector<Span> main() const { return spans(analyser.mainRanges); }
    const KivRangeDataList_Fast& bouts() { return analyser.taggedRanges.getRangeList(2); }

    TempFolder folder;
    std::unique_ptr<DatxFileParser> parser;
    KivAnalyser analyser;  // registers the range classes
    DatxFileValidator validator;
};

}  // namespace kiv::test
