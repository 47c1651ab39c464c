/*
 * Carries the time in bed of each recording day between an XML file and the shared TibData.
 * Loading parses the document, takes the algorithm and frequency, then picks one of two day
 * readers by format version; both collect DayEntry records and hand them to applyEntries, which
 * converts the sample numbers to each day's frequency and stores them. Entries and days are
 * matched by position alone, so TibData must already hold its days before a load. Saving goes the
 * other way and writes format 2 only, through a temporary file that is renamed over the target.
 */
#include "core/analysis/UserDefinitions/PmlFile.h"

#include <tinyxml2.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <system_error>

#include "base/Log.h"
#include "core/analysis/SampleRange.h"
#include "core/analysis/UserDefinitions/TibData.h"
#include "core/validate/DatxFileValidator.h"

namespace kiv {

namespace {

// An optional sign and decimal digits, nothing else.
std::int32_t strictInteger(const char* text)
{
    // A null pointer is what childText gives for a missing or empty element, so a required number
    // that is absent fails just like a malformed one.
    if (text == nullptr || *text == '\0')
        throw PmlFile::IncorrectUserDefFormat();
    const std::string_view view(text);
    // from_chars takes a minus sign but no plus, so a leading plus is stepped over by hand: "+12"
    // is parsed as "12".
    const std::size_t skip = view.front() == '+' ? 1 : 0;
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(view.data() + skip, view.data() + view.size(), value);
    // Without this test "+-5" would pass as -5 once the plus is skipped. The check on the end
    // pointer below rejects trailing characters such as "12a".
    const bool signTwice = skip == 1 && view.size() > 1 && view[1] == '-';
    if (error != std::errc() || end != view.data() + view.size() || view.size() == skip || signTwice)
        throw PmlFile::IncorrectUserDefFormat();
    return value;
}

const char* childText(const tinyxml2::XMLElement& parent, const char* name)
{
    const tinyxml2::XMLElement* child = parent.FirstChildElement(name);
    return child == nullptr ? nullptr : child->GetText();
}

// A sample number attribute read as the file's writers wrote it ("%lld"); nothing when it is
// missing or does not start with a number. Negative numbers and numbers beyond 32 bits are no
// sample numbers.
std::optional<std::uint32_t> sampleAttribute(const tinyxml2::XMLElement& day, const char* name)
{
    const char* text = day.Attribute(name);
    if (text == nullptr)
        return std::nullopt;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not reset it on success, so an old ERANGE would
    // otherwise be taken for this number's.
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    if (end == text)
        return std::nullopt;
    if (errno == ERANGE || value < 0 || value > std::numeric_limits<std::uint32_t>::max())
        throw SampleRange::InvalidSampleNumber();
    return static_cast<std::uint32_t>(value);
}

// Both frequencies must be above zero: load checks the file's and applyEntries the day's. 100 at
// 10 per second becomes 200 at 20, and 205 at 20 becomes 102 at 10, rounded down. The 64-bit
// product cannot wrap for a 32-bit sample number, which lets the caller test the result against
// the 32-bit limit.
std::uint64_t convert(std::uint64_t value, std::int32_t fileFrequency, std::int32_t dayFrequency)
{
    if (fileFrequency < dayFrequency)
        return value * static_cast<std::uint64_t>(dayFrequency / fileFrequency);
    return value / static_cast<std::uint64_t>(fileFrequency / dayFrequency);
}

}  // namespace

std::string PmlFile::path(const std::string& folder, const std::string& name)
{
    // An empty folder gets no separator, since "/name.pml" would point at the root instead of the
    // current folder.
    const bool separated = folder.empty() || folder.back() == '/' || folder.back() == '\\';
    return folder + (separated ? "" : "/") + name + ".pml";
}

// The header fields of this object and the file's algorithm name and version are stored as they
// are met, so an exception further down leaves them changed while the days keep their earlier
// values.
void PmlFile::load(const std::string& folder, const std::string& name)
{
    std::ifstream in(path(folder, name), std::ios::binary);
    if (!in)
        throw NoUserDefFile();
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    tinyxml2::XMLDocument document;
    if (text.empty() || document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS)
        throw InvalidXMLString();
    const tinyxml2::XMLElement* root = document.FirstChildElement("UserDef");
    if (root == nullptr)
        throw IncorrectUserDefFormat();
    formatVersion = strictInteger(childText(*root, "FileFormatVersion"));
    if (const char* file = childText(*root, "Filename"))
        filename = file;

    // A file without time in bed is valid: the days and the algorithm fields stay as they were.
    const tinyxml2::XMLElement* tib = root->FirstChildElement("TIB");
    if (tib == nullptr)
        return;
    if (const tinyxml2::XMLElement* algorithm = tib->FirstChildElement("Algorithm")) {
        if (const char* algorithmName = childText(*algorithm, "Name"))
            timeInBed_.fileAlgorithmName = algorithmName;
        if (const char* version = childText(*algorithm, "Version"))
            timeInBed_.fileAlgorithmVersion = version;
    }
    // A missing SF keeps the frequency already set, 10 by default, whereas an SF without text is
    // an error.
    if (tib->FirstChildElement("SF") != nullptr) {
        sampleFrequency = strictInteger(childText(*tib, "SF"));
        // Every conversion divides by it.
        if (sampleFrequency <= 0)
            throw IncorrectUserDefFormat();
    }
    // Any version other than 1 is read in the layout that save writes.
    const bool anyTime = formatVersion == 1 ? readTIBDayDataV1(*tib) : readTIBDayDataV2(*tib);
    // Without an algorithm name the format decides: version 1 with at least one day entry counts
    // as VANE 1.0, everything else as CREA 1.1.
    if (timeInBed_.fileAlgorithmName.empty()) {
        const bool olderDetection = formatVersion == 1 && anyTime;
        timeInBed_.fileAlgorithmName = olderDetection ? "VANE" : "CREA";
        timeInBed_.fileAlgorithmVersion = olderDetection ? "1.0" : "1.1";
    }
}

// In this format each Day element stands for a time in bed, and a missing start or end reads as 0.
// Days without one are not listed, so positions have to be worked out from the validated days
// before the entries can be applied.
bool PmlFile::readTIBDayDataV1(const tinyxml2::XMLElement& tib)
{
    const tinyxml2::XMLElement* list = tib.FirstChildElement("UD");
    if (list == nullptr)
        return false;
    std::vector<DayEntry> entries;
    for (const auto* day = list->FirstChildElement("Day"); day != nullptr; day = day->NextSiblingElement("Day")) {
        DayEntry entry;
        entry.start = sampleAttribute(*day, "start").value_or(0);
        entry.end = sampleAttribute(*day, "end").value_or(0);
        entry.hasTime = true;
        if (entry.end < entry.start)
            throw SampleRange::InvalidSampleNumber();
        entries.push_back(entry);
    }
    // Taken before the alignment, which adds empty entries and could make a list without times
    // look filled.
    const bool anyTime = !entries.empty();
    alignDaysToValidation(entries);
    hasEntries = !entries.empty();
    if (!applyEntries(entries, false))
        KIVLOG(WARNING) << "pml tib data num of days mismatch";
    return anyTime;
}

// Here a day without a start attribute still has its element, so positions match the days directly
// and no alignment is needed.
bool PmlFile::readTIBDayDataV2(const tinyxml2::XMLElement& tib)
{
    const tinyxml2::XMLElement* list = tib.FirstChildElement("Days");
    if (list == nullptr)
        return false;
    std::vector<DayEntry> entries;
    bool anyTime = false;
    for (const auto* day = list->FirstChildElement("Day"); day != nullptr; day = day->NextSiblingElement("Day")) {
        DayEntry entry;
        if (const auto start = sampleAttribute(*day, "start")) {
            entry.hasTime = true;
            entry.start = *start;
            // A missing end reads as 0, so a start above 0 without an end fails the check below.
            entry.end = sampleAttribute(*day, "end").value_or(0);
        }
        if (entry.end < entry.start)
            throw SampleRange::InvalidSampleNumber();
        entry.userAccepted = day->BoolAttribute("ua", false);
        anyTime = anyTime || entry.hasTime;
        entries.push_back(entry);
    }
    hasEntries = !entries.empty();
    if (!applyEntries(entries, true))
        KIVLOG(WARNING) << "pml tib data num of days mismatch";
    return anyTime;
}

// Gives days without a time an empty entry, so that entry i belongs to day i. With a step of 1,
// days ending at samples 1000 and 2000 and a single entry ending at 1500, the entry does not fit
// the first day; an empty one goes in before it and it lands on the second. Surplus entries are
// kept, and applyEntries then refuses the list by its count.
void PmlFile::alignDaysToValidation(std::vector<DayEntry>& entries) const
{
    const auto& days = validator_.getAlgorithm().days;
    std::size_t position = 0;
    for (const DayDataCharacteristics& day : days) {
        if (position >= entries.size()) {
            entries.emplace_back();
        } else {
            // Day samples per file sample: a day at 20 and a file at 10 give 2, so a last sample
            // of 2000 compares as 1000 in the file's counting.
            const std::uint32_t step = day.sampleFrequency / static_cast<std::uint32_t>(sampleFrequency);
            // A file counting more finely than the validation cannot be lined up with it.
            if (step == 0)
                throw IncorrectUserDefFormat();
            // The insertion moves this entry and its followers one place on, and the next pass
            // tests it against the following day.
            if (day.lastSample / step < entries[position].end)
                entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(position), DayEntry{});
        }
        ++position;
    }
}

bool PmlFile::applyEntries(const std::vector<DayEntry>& entries, bool withAcceptance)
{
    if (entries.size() != timeInBed_.days.size())
        return false;
    // Every entry is checked before the first day changes, so a bad entry leaves all days as
    // they were.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> converted(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].hasTime)
            continue;
        const std::int32_t dayFrequency = timeInBed_.days[i].sampleFrequency;
        if (dayFrequency <= 0)
            throw IncorrectUserDefFormat();
        const std::uint64_t first = convert(entries[i].start, sampleFrequency, dayFrequency);
        const std::uint64_t last = convert(entries[i].end, sampleFrequency, dayFrequency);
        // Scaling up can leave the 32-bit range: 4,000,000,000 doubled no longer fits. The first
        // number needs no limit of its own because it is not above the last.
        if (last < first || last > std::numeric_limits<std::uint32_t>::max())
            throw SampleRange::InvalidSampleNumber();
        converted[i] = {static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last)};
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        TibDay& day = timeInBed_.days[i];
        // A day without a time loses any earlier user time, so the file's state replaces the old
        // one entirely.
        day.userDefined = entries[i].hasTime;
        day.userFirst = entries[i].hasTime ? converted[i].first : 0;
        day.userLast = entries[i].hasTime ? converted[i].second : 0;
        // Version 1 carries no acceptance flag, so the day's own is kept; the same holds for a day
        // without a time.
        if (entries[i].hasTime && withAcceptance)
            day.userAccepted = entries[i].userAccepted;
    }
    return true;
}

// The object's filename and format version are updated first and stay so even when writing fails.
void PmlFile::save(const std::string& folder, const std::string& name)
{
    filename = name;
    formatVersion = kSavedFormat;
    tinyxml2::XMLDocument document;
    document.InsertEndChild(document.NewDeclaration());
    tinyxml2::XMLElement* root = document.NewElement("UserDef");
    document.InsertEndChild(root);
    root->InsertNewChildElement("FileFormatVersion")->SetText(kSavedFormat);
    root->InsertNewChildElement("Filename")->SetText(filename.c_str());
    tinyxml2::XMLElement* tib = root->InsertNewChildElement("TIB");
    tinyxml2::XMLElement* algorithm = tib->InsertNewChildElement("Algorithm");
    algorithm->InsertNewChildElement("Name")->SetText(timeInBed_.algorithmCode.c_str());
    algorithm->InsertNewChildElement("Version")->SetText(timeInBed_.algorithmVersion.c_str());
    // One frequency stands for the whole file and the sample numbers below are written
    // unconverted, so the days must share the first day's frequency.
    tib->InsertNewChildElement("SF")->SetText(timeInBed_.days.empty() ? 10 : timeInBed_.days.front().sampleFrequency);
    tinyxml2::XMLElement* days = tib->InsertNewChildElement("Days");
    for (std::size_t k = 0; k < timeInBed_.days.size(); ++k) {
        const TibDay& day = timeInBed_.days[k];
        tinyxml2::XMLElement* element = days->InsertNewChildElement("Day");
        element->SetAttribute("index", static_cast<std::int64_t>(k));
        element->SetAttribute("ua", day.userAccepted ? 1 : 0);
        // A day without a time still gets its element, which holds its position; the absent start
        // tells the reader that no time is defined.
        if (day.userDefined) {
            element->SetAttribute("start", static_cast<std::int64_t>(day.userFirst));
            element->SetAttribute("end", static_cast<std::int64_t>(day.userLast));
        }
    }
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);

    // A user's file is replaced only by a complete one.
    const std::filesystem::path target(path(folder, name));
    std::filesystem::path temporary = target;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        // CStrSize counts the terminating zero, which must not end up in the file.
        out.write(printer.CStr(), static_cast<std::streamsize>(printer.CStrSize() - 1));
        // Closing flushes the buffer, so a full disk may show only now; the stream is therefore
        // tested after it. The file is also closed before it is renamed.
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            throw SaveFailed();
        }
    }
    std::error_code error;
    // The temporary file lies in the target's folder, so the rename does not have to cross file
    // systems.
    std::filesystem::rename(temporary, target, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        throw SaveFailed();
    }
}

}  // namespace kiv
