/*
 * Copies the base attribute records, then the statistics and detection marks if the source is also
 * of this class. Neither the flag nor userDefined is carried over, so a fresh clone starts with
 * both false.
 */
#include "core/analysis/KivRangeData_Sedentary.h"

namespace kiv {

void KivRangeData_Sedentary::copyAttributes(std::uint32_t first, std::uint32_t last, const KivRangeData& source)
{
    KivRangeData::copyAttributes(first, last, source);
    const auto* sedentary = dynamic_cast<const KivRangeData_Sedentary*>(&source);
    if (sedentary == nullptr)
        return;
    orientationStats = sedentary->orientationStats;
    stillnessStats = sedentary->stillnessStats;
    candidateRank = sedentary->candidateRank;
    lyingOriented = sedentary->lyingOriented;
    chosenForBed = sedentary->chosenForBed;
    absorbedIntoBed = sedentary->absorbedIntoBed;
}

}  // namespace kiv
