#pragma once
// The validation of recordings without accelerometer samples: every day counts as valid.

#include "core/validate/ValidationAlgorithm.h"

namespace kiv {

class ValidationAlgorithm_DefaultAllValid : public ValidationAlgorithm {
public:
    ValidationAlgorithm_DefaultAllValid() { name = "Default"; }

    void validate(DatxFileParser& parser) override;
};

}  // namespace kiv
