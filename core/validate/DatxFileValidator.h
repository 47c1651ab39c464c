#pragma once
// Decides which days of a parsed recording are valid by running one validation algorithm
// over it and keeping the algorithm's day records. One validator lives beside each parsed
// file; its owner chooses the algorithm.

#include <memory>
#include <stdexcept>
#include <string>

#include "core/parse/DateTime.h"
#include "core/parse/SharedSlot.h"
#include "core/validate/DayDataCharacteristics.h"
#include "core/validate/ValidationAlgorithm.h"

namespace kiv {

class DatxFileParser;

class DatxFileValidator {
public:
    static constexpr int kStatusNotValidated = 0;
    static constexpr int kStatusValidated = 2;
    static constexpr int kStatusNotParsed = 3;
    // The algorithm could not judge the recording (see ValidationAlgorithm::getRefusal).
    static constexpr int kStatusRefused = 4;

    class InvalidDayIndex : public std::runtime_error {
    public:
        InvalidDayIndex() : std::runtime_error("Invalid day index") {}
    };

    DatxFileValidator();

    // Forgets the day data and keeps the name: exactly "NESS" installs the calibrating
    // validation, any other name MORA.
    void setValidationAlgorithm(const std::string& name);
    // The owner's choice of algorithm for a recording; replaces (and destroys) the current one.
    void setAlgorithm(std::unique_ptr<ValidationAlgorithm> replacement);
    // Validates once until reset: does nothing while the status is kStatusValidated.
    void doValidation(DatxFileParser& parser);

    int getStatus() const { return status; }
    int getNumberOfDays() const { return static_cast<int>(algorithm->days.size()); }
    // Throws InvalidDayIndex for an index outside the days.
    const DayDataCharacteristics& getDay(int index) const;
    // Safe from any thread while a validation runs, also while the algorithm is replaced.
    double getAlgorithmProgress() const;
    ValidationAlgorithm& getAlgorithm() { return *algorithm; }
    const ValidationAlgorithm& getAlgorithm() const { return *algorithm; }
    // Forgets the day data; the algorithm stays.
    void reset();

    int status = kStatusNotValidated;
    std::string algorithmName = "MORA";
    // Replaced while a file manager's task runs, when another thread may be reading its progress.
    SharedSlot<ValidationAlgorithm> algorithm;
    DateTime recordingStart;
};

}  // namespace kiv
