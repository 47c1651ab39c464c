#include "core/validate/DatxFileValidator.h"

#include "base/Log.h"
#include "core/analysis/RangeTypeRegistration.h"
#include "core/parse/DatxFileParser.h"
#include "core/parse/DatxFileStatus.h"
#include "core/validate/ValidationAlgorithm_MORA.h"
#include "core/validate/ValidationAlgorithm_NESS.h"

#include <utility>

namespace kiv {

// Until its owner chooses, a validator calibrates (NESS) although its name reads "MORA".
DatxFileValidator::DatxFileValidator() : algorithm(std::make_shared<ValidationAlgorithm_NESS>())
{
    // The validations write data-error, non-wear and stuck ranges.
    registerValidatorRangeTypes();
    reset();
}

void DatxFileValidator::reset()
{
    algorithm->reset();
    status = kStatusNotValidated;
}

void DatxFileValidator::setValidationAlgorithm(const std::string& name)
{
    reset();
    algorithmName = name;
    if (name == "NESS")
        replaceAlgorithm(std::make_shared<ValidationAlgorithm_NESS>());
    else
        replaceAlgorithm(std::make_shared<ValidationAlgorithm_MORA>());
}

void DatxFileValidator::setAlgorithm(std::unique_ptr<ValidationAlgorithm> replacement)
{
    if (replacement)
        replaceAlgorithm(std::move(replacement));
}

void DatxFileValidator::replaceAlgorithm(std::shared_ptr<ValidationAlgorithm> replacement)
{
    std::shared_ptr<ValidationAlgorithm> retired;
    std::lock_guard lock(algorithmMutex_);
    retired = std::exchange(algorithm, std::move(replacement));
}

double DatxFileValidator::getAlgorithmProgress() const
{
    std::shared_ptr<ValidationAlgorithm> current;
    {
        std::lock_guard lock(algorithmMutex_);
        current = algorithm;
    }
    return current->getProgress();
}

void DatxFileValidator::doValidation(DatxFileParser& parser)
{
    if (status == kStatusValidated)
        return;
    reset();
    if (parser.getStatus() != DATX_STATUS_OK) {
        status = kStatusNotParsed;
        KIVLOG(WARNING) << "File failed to parse, so not running verification for " << parser.getName()
                        << parser.getExtension();
        return;
    }
    recordingStart = parser.getHeader().startDateTime;
    algorithm->validate(parser);
    status = algorithm->getRefusal().empty() ? kStatusValidated : kStatusRefused;
}

const DayDataCharacteristics& DatxFileValidator::getDay(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= algorithm->days.size())
        throw InvalidDayIndex();
    return algorithm->days[static_cast<std::size_t>(index)];
}

}  // namespace kiv
