/*
 * Binds each range kind to the class that represents it, by storing a creator in the shared
 * range-data registry. Registration has to come before ranges are made from the registry:
 * createSteppingRange, for one, returns null when it gets no stepping range for RANGE_STEPPING.
 * The analyser and validator sets share no kind, so the order of the two calls does not matter.
 */
#include "core/analysis/RangeTypeRegistration.h"

#include <initializer_list>

#include "core/analysis/CreatorRegistries.h"
#include "core/analysis/KivRangeData_Default.h"
#include "core/analysis/KivRangeData_DynamicData.h"
#include "core/analysis/KivRangeData_PostureSegment.h"
#include "core/analysis/KivRangeData_PostureSegmentTransition.h"
#include "core/analysis/KivRangeData_Sedentary.h"
#include "core/analysis/KivRangeData_Stepping.h"
#include "core/analysis/KivRangeData_Stillness.h"
#include "core/analysis/KivRangeData_TimeInBed.h"
#include "core/analysis/UniqueRangeCreator.h"
#include "core/analysis/UprightRangeData.h"

namespace kiv {

namespace {

// Each kind gets a creator object of its own, handed over as a unique_ptr, even when several kinds
// share one range class.
template <typename Range>
void registerRangeClass(std::initializer_list<KivRangeType> types)
{
    for (const auto type : types)
        registerCreator(getRangeDataRegistry(), type, std::make_unique<UniqueRangeCreator<Range, KivRangeData>>());
}

}  // namespace

void registerAnalyserRangeTypes()
{
    registerRangeClass<KivRangeData_Sedentary>({RANGE_SEDENTARY, RANGE_PRIMARY_LYING, RANGE_SECONDARY_LYING});
    // RANGE_UPRIGHT is a plain range here; only RANGE_UPRIGHT_BOUT is made as UprightRangeData.
    registerRangeClass<KivRangeData_Default>(
        {RANGE_LYING_LEFT, RANGE_LYING_RIGHT, RANGE_LYING_FRONT, RANGE_LYING_BACK, RANGE_UPSIDE_DOWN, RANGE_UPRIGHT});
    registerRangeClass<UprightRangeData>({RANGE_UPRIGHT_BOUT});
    // Cycling shares the stepping class because cycling ranges start out as stepping ranges and
    // are reclassified by their steps.
    registerRangeClass<KivRangeData_Stepping>({RANGE_STEPPING, RANGE_CYCLING});
    registerRangeClass<KivRangeData_Default>({RANGE_SEDENTARY_TO_UPRIGHT, RANGE_UPRIGHT_TO_SEDENTARY,
                                              RANGE_SEATED_TRANSPORT, RANGE_ENGAGEMENT, RANGE_HAPTIC});
    registerRangeClass<KivRangeData_DynamicData>({RANGE_DYNAMIC_DATA});
    registerRangeClass<KivRangeData_Stillness>({RANGE_STILLNESS});
    registerRangeClass<KivRangeData_PostureSegment>({RANGE_POSTURE_SEGMENT});
    registerRangeClass<KivRangeData_PostureSegmentTransition>({RANGE_POSTURE_SEGMENT_TRANSITION});
    registerRangeClass<KivRangeData_TimeInBed>({RANGE_TIME_IN_BED});
}

void registerValidatorRangeTypes()
{
    registerRangeClass<KivRangeData_Default>(
        {RANGE_OUT_OF_BED, RANGE_DATA_ERROR, RANGE_RESERVED_2, RANGE_NON_WEAR, RANGE_STUCK});
}

}  // namespace kiv
