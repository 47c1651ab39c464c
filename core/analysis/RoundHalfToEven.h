#pragma once

namespace kiv {

// The rounding of the classification and of the step-cycle pairing: a value whose fraction
// lies within 0.0001 of one half goes to the even neighbour, any other rounds half away
// from zero.
int roundHalfToEven(double value);

}  // namespace kiv
