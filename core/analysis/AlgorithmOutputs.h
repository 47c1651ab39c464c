/*
 * Bundles the result containers of an analysis into one argument; what an algorithm writes through
 * it lands directly in the caller's objects.
 */
#pragma once
// Where an analysis algorithm writes: the analyser's lists, histogram and time-in-bed data.
// Refers to, never owns.

namespace kiv {

// Declarations are enough for references; code that writes through them needs the full types.
class KivRangeDataList_Fast;
class TaggedRangeLists;
class TibData;
struct StepLevelHistogram;

struct AlgorithmOutputs {
    AlgorithmOutputs(KivRangeDataList_Fast& mainRanges, KivRangeDataList_Fast& secondRanges,
                     KivRangeDataList_Fast& thirdRanges, KivRangeDataList_Fast& eventRanges,
                     TaggedRangeLists& taggedRanges, StepLevelHistogram& stepLevels, TibData& timeInBed)
        : mainRanges(mainRanges), secondRanges(secondRanges), thirdRanges(thirdRanges), eventRanges(eventRanges),
          taggedRanges(taggedRanges), stepLevels(stepLevels), timeInBed(timeInBed)
    {
    }
    virtual ~AlgorithmOutputs() = default;

    // Four lists share one type, so the compiler does not notice two swapped constructor
    // arguments. The objects referred to must outlive this struct.
    KivRangeDataList_Fast& mainRanges;
    KivRangeDataList_Fast& secondRanges;
    KivRangeDataList_Fast& thirdRanges;
    KivRangeDataList_Fast& eventRanges;
    TaggedRangeLists& taggedRanges;
    StepLevelHistogram& stepLevels;
    TibData& timeInBed;
};

}  // namespace kiv
