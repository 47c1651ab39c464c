#pragma once
// Why a sample slot of a sector was taken as damaged.

namespace kiv {

enum AccelSampleFlag : int {
    SAMPLE_ALL_ZERO = 0,
    SAMPLE_CONSECUTIVE_RUN = 1,
    SAMPLE_IMPLAUSIBLE_RUN = 2,
    SAMPLE_PARTIAL_ZERO = 3,
    SAMPLE_ERASED = 4,
};

}  // namespace kiv
