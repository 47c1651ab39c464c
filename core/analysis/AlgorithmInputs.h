#pragma once
// What an analysis algorithm reads of one recording. Refers to, never owns.

namespace kiv {

class AlgorithmParams;
class DatxDataSection;
class DatxFileValidator;

struct AlgorithmInputs {
    AlgorithmInputs(const DatxDataSection& dataSection, const DatxFileValidator& validator,
                    const AlgorithmParams& params)
        : dataSection(dataSection), validator(validator), params(params)
    {
    }
    virtual ~AlgorithmInputs() = default;

    const DatxDataSection& dataSection;
    const DatxFileValidator& validator;
    const AlgorithmParams& params;
};

}  // namespace kiv
