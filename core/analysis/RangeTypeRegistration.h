#pragma once
// The range classes each kind of range is made with. The analyser registers the analysis
// kinds and the data-file validator the validation kinds; a kind keeps the first creator it
// gets, so calling these again changes nothing.

namespace kiv {

void registerAnalyserRangeTypes();
void registerValidatorRangeTypes();

}  // namespace kiv
