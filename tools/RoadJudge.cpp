#include "tools/RoadJudge.h"

#include <algorithm>
#include <array>
#include <sstream>

#include "core/parse/HeaderBlockLayout.h"

namespace kiv::tools::sim {

namespace {

namespace hb = header_block;

constexpr std::size_t kHeaderBytes = 1024;
constexpr std::size_t kDateTimeBytes = 6;
constexpr std::array<std::size_t, 3> kDateTimes{hb::kStartTime, hb::kStopTime, hb::kDownloadTime};

bool isDateByte(std::size_t at)
{
    return std::any_of(kDateTimes.begin(), kDateTimes.end(),
                       [at](std::size_t from) { return at >= from && at < from + kDateTimeBytes; });
}

std::uint32_t le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | (at + static_cast<std::size_t>(i) < b.size() ? b[at + static_cast<std::size_t>(i)] : 0);
    return v;
}

std::uint32_t sector(const std::vector<std::uint8_t>& b, std::size_t low, std::size_t middle, std::size_t high)
{
    const auto at = [&b](std::size_t i) { return i < b.size() ? std::uint32_t{b[i]} : 0u; };
    return at(low) | (at(middle) << 8) | (at(high) << 16);
}

// The header values a fault would most likely change, named, where they differ.
std::string headerDifference(const std::vector<std::uint8_t>& file, const std::vector<std::uint8_t>& twin)
{
    struct Field {
        const char* name;
        std::uint32_t (*read)(const std::vector<std::uint8_t>&);
    };
    static const Field fields[] = {
        {"stop sector", [](const auto& b) { return sector(b, hb::kStopSectorLow, hb::kStopSectorMiddle, hb::kStopSectorHigh); }},
        {"start sector",
         [](const auto& b) { return sector(b, hb::kStartSectorLow, hb::kStartSectorMiddle, hb::kStartSectorHigh); }},
        {"sample rate", [](const auto& b) { return le(b, hb::kSampleRate, 1); }},
        {"range byte", [](const auto& b) { return le(b, hb::kRange, 1); }},
        {"LED flashes", [](const auto& b) { return le(b, hb::kLedFlashCount, 3); }},
        {"stop reason", [](const auto& b) { return le(b, hb::kStopReason, 1); }},
        {"setup number", [](const auto& b) { return le(b, hb::kSetupNumber, 2); }},
        {"firmware", [](const auto& b) { return le(b, hb::kFirmwareLow, 1) | (le(b, hb::kFirmwareHigh, 1) << 8); }},
    };
    std::ostringstream out;
    for (const Field& field : fields) {
        const std::uint32_t mine = field.read(file), theirs = field.read(twin);
        if (mine != theirs)
            out << ", " << field.name << " " << mine << " against " << theirs;
    }
    if (out.str().empty()) {
        for (std::size_t at = 0; at < std::min({file.size(), twin.size(), kHeaderBytes}); ++at) {
            if (!isDateByte(at) && file[at] != twin[at]) {
                out << ", header byte " << at << " " << int{file[at]} << " against " << int{twin[at]};
                break;
            }
        }
    }
    return out.str();
}

std::string fileDifference(const SavedFile& file, const SavedFile& twin)
{
    std::ostringstream out;
    if (sameButDates(file.bytes, twin.bytes)) {
        out << "file \"" << file.name << "\" holds the twin's bytes under another name (\"" << twin.name << "\")";
        return out.str();
    }
    out << "file \"" << file.name << "\" not the twin's: " << file.bytes.size() << " bytes against "
        << twin.bytes.size() << headerDifference(file.bytes, twin.bytes);
    const std::size_t body = std::min(file.bytes.size(), twin.bytes.size());
    for (std::size_t at = kHeaderBytes; at < body; ++at) {
        if (file.bytes[at] != twin.bytes[at]) {
            out << ", data differs from byte " << at - kHeaderBytes << " on";
            break;
        }
    }
    return out.str();
}

const SavedFile* named(const std::vector<SavedFile>& files, const std::string& name)
{
    const auto it = std::find_if(files.begin(), files.end(), [&](const SavedFile& f) { return f.name == name; });
    return it == files.end() ? nullptr : &*it;
}

// What differs between two states of one logger, from `was` to `is`.
std::string stateDifference(const LoggerSnapshot& is, const LoggerSnapshot& was)
{
    std::ostringstream out;
    if (is.holdsRecording != was.holdsRecording)
        out << (is.holdsRecording ? ", holds a recording" : ", recording erased");
    if (is.setupNumber != was.setupNumber)
        out << ", setup number " << is.setupNumber << " against " << was.setupNumber;
    if (is.parameters != was.parameters)
        out << ", other parameters";
    if (is.startBlock != was.startBlock)
        out << ", other start block";
    if (is.fileCode != was.fileCode)
        out << ", other file code";
    if (is.downloadedMark != was.downloadedMark)
        out << (is.downloadedMark ? ", marked downloaded" : ", not marked downloaded");
    return out.str();
}

// The files of a logger against its twin's, or nothing when they hold the same. A file of another
// name than the twin's one file (a garbled header changes the name) is held against that file.
std::string filesDifference(const std::vector<SavedFile>& files, const std::vector<SavedFile>& twin)
{
    std::vector<const SavedFile*> unmatched;
    for (const SavedFile& file : twin)
        if (!named(files, file.name))
            unmatched.push_back(&file);
    std::ostringstream out;
    for (const SavedFile& file : files) {
        if (const SavedFile* theirs = named(twin, file.name)) {
            if (!sameButDates(file.bytes, theirs->bytes))
                out << "; " << fileDifference(file, *theirs);
        } else if (unmatched.size() == 1) {
            out << "; " << fileDifference(file, *unmatched.front());
            unmatched.clear();
        } else {
            out << "; file \"" << printable(file.name) << "\" the twin has not";
        }
    }
    for (const SavedFile* file : unmatched)
        out << "; no file \"" << printable(file->name) << "\" as the twin has";
    return out.str().empty() ? std::string() : out.str().substr(2);
}

bool noFileBeyondTheTwins(const std::vector<SavedFile>& files, const std::vector<SavedFile>& twin)
{
    return std::all_of(files.begin(), files.end(), [&twin](const SavedFile& file) {
        const SavedFile* theirs = named(twin, file.name);
        return theirs && sameButDates(file.bytes, theirs->bytes);
    });
}

// A bad-stopped logger that wrote no sector beyond the first tells the host its memory is
// empty: its road sets it up as such, and there is nothing to keep.
bool emptyByItsOwnWord(const LoggerOutcome& logger) { return logger.badStopped && logger.sectors <= 1; }

LoggerVerdict judgeLogger(const LoggerOutcome& twin, const LoggerOutcome& logger)
{
    const std::string files = filesDifference(logger.files, twin.files);
    if (files.empty() && logger.after == twin.after)
        return {Verdict::Same, ""};
    std::ostringstream why;
    const std::string sinceBefore = stateDifference(logger.after, logger.before);
    const bool untouched = sinceBefore.empty();
    const bool keptInFile = (!twin.files.empty() && files.empty()) || emptyByItsOwnWord(twin);
    if (!logger.cameThrough && noFileBeyondTheTwins(logger.files, twin.files) && (untouched || keptInFile))
        return {Verdict::Safe, logger.summary};
    if (logger.cameThrough)
        why << "reported through; ";
    else
        why << logger.summary << "; ";
    why << (files.empty() ? (twin.files.empty() ? std::string("no file, as the twin") : "its file is the twin's")
                          : files);
    if (!untouched)
        why << "; since the road began" << sinceBefore;
    if (const std::string state = stateDifference(logger.after, twin.after); !state.empty())
        why << "; against the twin's logger" << state;
    return {Verdict::Lost, why.str()};
}

}  // namespace

const char* nameOf(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Same: return "SAME";
    case Verdict::Safe: return "SAFE";
    case Verdict::Lost: return "LOST";
    }
    return "?";
}

std::string printable(const std::string& text)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            out += c;
        } else {
            out += "\\x";
            out += kDigits[byte >> 4];
            out += kDigits[byte & 0xF];
        }
    }
    return out;
}

bool sameButDates(const std::vector<std::uint8_t>& file, const std::vector<std::uint8_t>& twin)
{
    if (file.size() != twin.size())
        return false;
    for (std::size_t at = 0; at < file.size(); ++at)
        if (file[at] != twin[at] && !(at < kHeaderBytes && isDateByte(at)))
            return false;
    return true;
}

RoadVerdict judge(const RoadOutcome& twin, const RoadOutcome& faulty)
{
    RoadVerdict verdict;
    for (std::size_t i = 0; i < faulty.loggers.size() && i < twin.loggers.size(); ++i) {
        verdict.loggers.push_back(judgeLogger(twin.loggers[i], faulty.loggers[i]));
        verdict.verdict = std::max(verdict.verdict, verdict.loggers.back().verdict);
        const LoggerOutcome& clean = twin.loggers[i];
        if (!clean.cameThrough)
            verdict.road.push_back("the clean twin's " + clean.serial + " did not come through: " + clean.summary);
        if (clean.before.holdsRecording && !clean.after.holdsRecording && clean.files.empty() &&
            !emptyByItsOwnWord(clean))
            verdict.road.push_back("the clean twin's " + clean.serial + " was set up again with its recording in no file");
    }
    for (const SavedFile& file : faulty.filesOfNoLogger)
        if (!named(twin.filesOfNoLogger, file.name))
            verdict.road.push_back("file \"" + file.name + "\" of no logger");
    if (!verdict.road.empty())
        verdict.verdict = Verdict::Lost;
    return verdict;
}

}  // namespace kiv::tools::sim
