#pragma once
// One recording day of the wear-time chart: whole hours of wear, of data errors and of
// recording, with the day's dominant dice faces.

namespace kiv {

class WearTimeItem {
public:
    WearTimeItem(float wearTime, float errorTime, float totalTime)
        : wearTime(wearTime), errorTime(errorTime), totalTime(totalTime)
    {
    }
    virtual ~WearTimeItem() = default;

    float wearTime;
    float errorTime;
    float totalTime;
    int dominantSteppingDiceFace = 1;
    int numDominantSteppingDiceChangesFace = 0;
    int dominantSittingDiceFace = 1;
};

}  // namespace kiv
