/*
 * Runs the installed algorithm over a parsed recording and turns the outcome into a status. The
 * day records stay inside the algorithm and are read from there, so replacing the algorithm
 * replaces them too. A run starts from a reset and ends as validated, refused or not parsed; only
 * the first of these stops a later call from running again.
 */
#include "core/validate/DatxFileValidator.h"

#include "base/Log.h"
#include "core/analysis/RangeTypeRegistration.h"
#include "core/parse/DatxFileParser.h"
#include "core/parse/DatxFileStatus.h"
#include "core/validate/ValidationAlgorithm_MORA.h"
#include "core/validate/ValidationAlgorithm_NESS.h"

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
        algorithm = std::make_unique<ValidationAlgorithm_NESS>();
    else
        algorithm = std::make_unique<ValidationAlgorithm_MORA>();
}

void DatxFileValidator::setAlgorithm(std::unique_ptr<ValidationAlgorithm> replacement)
{
    // A null replacement is ignored, because the other methods dereference the algorithm without a
    // check.
    if (replacement)
        algorithm = std::move(replacement);
}

double DatxFileValidator::getAlgorithmProgress() const
{
    return algorithm.share()->getProgress();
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
    // The reset above emptied the refusal, so a text found here comes from this run.
    status = algorithm->getRefusal().empty() ? kStatusValidated : kStatusRefused;
}

const DayDataCharacteristics& DatxFileValidator::getDay(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= algorithm->days.size())
        throw InvalidDayIndex();
    // The reference points into the algorithm's day vector, so the next reset invalidates it.
    return algorithm->days[static_cast<std::size_t>(index)];
}

}  // namespace kiv
