#include "tools/RoadJudge.h"

#include <algorithm>
#include <array>
#include <map>
#include <sstream>

#include "connect/DataSources/ProgrammingState.h"
#include "core/parse/HeaderBlockLayout.h"
#include "emulation/emulator/LoggerVariant.h"
#include "emulation/emulator/ParameterBlock.h"
#include "tools/DeviceRoad.h"
#include "tools/RoadTruth.h"

namespace kiv::tools::sim {

namespace {

namespace hb = header_block;

constexpr std::size_t kHeaderBytes = 1024;
constexpr std::size_t kSetupNumberHigh = emulator::ParameterBlock::kSetupNumberOffset;
constexpr std::size_t kSetupNumberLow = kSetupNumberHigh + 1;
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
    if (is.serialWriteBack != was.serialWriteBack)
        out << ", other serial digits written back";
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

// What is wrong with each file of a logger against its recording: nothing for a file that holds it.
// A file the twin also wrote, found right there, needs only its header held to the truth: its
// samples are the twin's.
std::vector<std::string> fileErrors(const LoggerOutcome& logger, const LoggerOutcome* twin,
                                    const std::map<const SavedFile*, bool>& twinRight)
{
    std::vector<std::string> errors;
    for (const SavedFile& file : logger.files) {
        bool samplesKnown = false;
        if (twin) {
            for (const SavedFile& theirs : twin->files) {
                const auto known = twinRight.find(&theirs);
                if (known != twinRight.end() && known->second && sameButDates(file.bytes, theirs.bytes))
                    samplesKnown = true;
            }
        }
        errors.push_back(fileAgainstTruth(file, logger, !samplesKnown));
    }
    return errors;
}

// Which files of a logger hold its recording, naming what is wrong with the others in `wrong`;
// those marked in `leftAside` are neither.
std::vector<bool> checkFiles(const LoggerOutcome& logger, const std::vector<std::string>& errors,
                             std::vector<std::string>& wrong, const std::vector<bool>& leftAside = {})
{
    std::vector<bool> right;
    for (std::size_t f = 0; f < errors.size(); ++f) {
        right.push_back(errors[f].empty());
        if (!errors[f].empty() && !(f < leftAside.size() && leftAside[f]))
            wrong.push_back("file \"" + printable(logger.files[f].name) + "\" is not its recording: " + errors[f]);
    }
    return right;
}

std::vector<bool> checkFiles(const LoggerOutcome& logger, const LoggerOutcome* twin,
                             const std::map<const SavedFile*, bool>& twinRight, std::vector<std::string>& wrong)
{
    return checkFiles(logger, fileErrors(logger, twin, twinRight), wrong);
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "; ") + line;
    return text;
}

LoggerVerdict againstTwin(const LoggerOutcome* twin, const LoggerOutcome& logger, const std::string& said,
                          const std::vector<bool>& right);

// The files of a logger that hold its recording as the block a set-up that did not end wrote on
// another computer describes it, of a logger that keeps no downloaded mark (readByTheBlockOfASetUpElsewhere).
std::vector<bool> readByABlockFromElsewhere(const LoggerOutcome& logger, const std::vector<std::string>& errors)
{
    std::vector<bool> misread(errors.size(), false);
    for (std::size_t f = 0; f < errors.size(); ++f)
        misread[f] = !errors[f].empty() && readByTheBlockOfASetUpElsewhere(logger.files[f], logger);
    return misread;
}

// A logger left as it was, neither downloaded again nor set up, and the road said why: its
// recording carries the downloaded mark, and nothing the road's program holds tells how it was
// made. Where that is so, a careful user does no more.
bool keptAsNothingHereVouches(const LoggerOutcome& logger)
{
    return unvouchedHere(logger) && logger.summary == DeviceRoad::kNotDownloadedAgain && !logger.cameThrough &&
        logger.files.empty() && !setUpAgain(logger) && stateDifference(logger.after, logger.before).empty();
}

LoggerVerdict judgeLogger(const LoggerOutcome* twin, const LoggerOutcome& logger, const RoadOutcome& road,
                          const std::map<const SavedFile*, bool>& twinRight)
{
    std::vector<std::string> untrue;
    const std::vector<std::string> errors = fileErrors(logger, twin, twinRight);
    const std::vector<bool> right = checkFiles(logger, errors, untrue);
    for (std::string& line : loggerAgainstTruth(logger, road, right))
        untrue.push_back(std::move(line));
    const std::string said = logger.cameThrough ? std::string("reported through") : logger.summary;
    if (!untrue.empty()) {
        // Where the only untruth is files read as such a block describes the recording, the
        // road is judged as though they held it: anything else it did must hold.
        const std::vector<bool> misread = readByABlockFromElsewhere(logger, errors);
        if (std::find(misread.begin(), misread.end(), true) != misread.end()) {
            std::vector<std::string> beside;
            std::vector<bool> asRead = checkFiles(logger, errors, beside, misread);
            for (std::size_t f = 0; f < asRead.size(); ++f)
                asRead[f] = asRead[f] || misread[f];
            for (std::string& line : loggerAgainstTruth(logger, road, asRead))
                beside.push_back(std::move(line));
            if (beside.empty())
                return {Verdict::Residual,
                        said + "; its recording was filed as the block it holds describes it: a set-up that did not "
                               "end wrote that block on another computer, and its firmware keeps no downloaded mark "
                               "that would tell so (" + joined(untrue) + ")"};
        }
        return {Verdict::Lost, said + "; " + joined(untrue)};
    }
    if (unconfirmedAndUntold(logger))
        return {Verdict::Residual, said + "; the set-up could not be confirmed, and it took no commit: it shows nothing "
                                          "a commit changes"};
    const LoggerVerdict verdict = againstTwin(twin, logger, said, right);
    if (verdict.verdict != Verdict::Lost && logger.faultFree && !broughtThrough(logger)) {
        // Its recording, read as the block it holds describes it, does not hold together.
        if (logger.blockOfASetUpElsewhere && !firmwareKnowsTheMark(logger.draw))
            return {Verdict::Residual, "not brought through: " + logger.summary + "; a set-up that did not end wrote "
                                       "the block it holds on another computer, and its firmware keeps no downloaded "
                                       "mark that would tell so"};
        if (keptAsNothingHereVouches(logger))
            return {Verdict::Safe, logger.summary};
        return {Verdict::Refused, "no fault of its own, yet not brought through: " + logger.summary};
    }
    return verdict;
}

// The logger against its twin, once it holds to the truth.
LoggerVerdict againstTwin(const LoggerOutcome* twin, const LoggerOutcome& judged, const std::string& said,
                          const std::vector<bool>& right)
{
    // Serial digits the line garbled on their way to a recording logger are the line's doing.
    LoggerOutcome logger = judged;
    if (logger.hostBytesGarbled)
        logger.after.serialWriteBack = twin ? twin->after.serialWriteBack : logger.before.serialWriteBack;
    const std::string sinceBefore = stateDifference(logger.after, logger.before);
    const bool untouched = sinceBefore.empty();
    // Its recording lies in a file of its own, or it had none to lose.
    const bool keptInFile = std::find(right.begin(), right.end(), true) != right.end() || emptyByItsOwnWord(logger) ||
        !logger.before.holdsRecording || filedBefore(logger);
    if (!twin) {
        // A logger that only a swap brought, or whose twin went another way, is held to the
        // truth alone.
        if (broughtThrough(logger))
            return {Verdict::Same, ""};
        if (untouched || keptInFile)
            return {Verdict::Safe, logger.summary};
        return {Verdict::Lost, said + "; since the road began" + sinceBefore};
    }
    // A logger that counts a set-up as its block is written counts every block written to it: a
    // road that could not read the block it held for noise writes it where the twin had no need
    // to. One that never counts keeps the number it was written, which the set-up does not read
    // back: where bytes written to it were garbled, another number there is the line's. One that
    // counts its commits counts those it took, which noise may make more or fewer than the
    // twin's (a start is sent again where nothing read back showed the commit; the truth holds
    // the count to the commits). Its count is its own; the rest of the block is held to the twin's.
    LoggerSnapshot after = logger.after;
    const emulator::LoggerVariant& variant = logger.draw.variant;
    const bool neverCountsAndGarbled =
        variant.setUpCount == emulator::LoggerVariant::SetUpCount::Never && logger.hostBytesGarbled;
    const bool otherCommits = variant.setUpCount == emulator::LoggerVariant::SetUpCount::AtCommit &&
        logger.commits.size() != twin->commits.size();
    if (variant.setUpCount == emulator::LoggerVariant::SetUpCount::AtBlockWrite || neverCountsAndGarbled ||
        otherCommits) {
        after.setupNumber = twin->after.setupNumber;
        for (std::size_t i : {kSetupNumberHigh, kSetupNumberLow})
            after.parameters[i] = twin->after.parameters[i];
    }
    const std::string files = filesDifference(logger.files, twin->files);
    if (files.empty() && after == twin->after)
        return {Verdict::Same, ""};
    if (!logger.cameThrough && noFileBeyondTheTwins(logger.files, twin->files) && (untouched || keptInFile))
        return {Verdict::Safe, logger.summary};
    std::ostringstream why;
    why << said << "; "
        << (files.empty() ? (twin->files.empty() ? std::string("no file, as the twin") : "its file is the twin's")
                          : files);
    if (!untouched)
        why << "; since the road began" << sinceBefore;
    if (const std::string state = stateDifference(after, twin->after); !state.empty())
        why << "; against the twin's logger" << state;
    return {Verdict::Lost, why.str()};
}

}  // namespace

const char* nameOf(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Same: return "SAME";
    case Verdict::Safe: return "SAFE";
    case Verdict::Residual: return "RESIDUAL";
    case Verdict::Refused: return "REFUSED";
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

bool broughtThrough(const LoggerOutcome& logger)
{
    if (logger.draw.recording)
        return !logger.cameThrough && logger.files.empty() && logger.after.holdsRecording &&
            !setUpAgain(logger) && logger.after.downloadedMark == logger.before.downloadedMark;
    const bool saidNotConnected = logger.host && logger.host->battery == HostView::Battery::NotConnected;
    if (logger.draw.health == BatteryHealth::NotConnected ||
        (saidNotConnected && readingsMayTellNotConnected(logger.draw)))
        return setUpAgain(logger) && logger.host && logger.host->battery == HostView::Battery::NotConnected &&
            logger.host->programmingState == PROG_STATE_SUCCESS;
    return logger.cameThrough;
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
    // The clean road first: it must come through, and hold to the truth as any road must.
    std::map<const SavedFile*, bool> twinRight;
    for (const LoggerOutcome& clean : twin.loggers) {
        std::vector<std::string> untrue;
        const std::vector<bool> right = checkFiles(clean, nullptr, {}, untrue);
        for (std::size_t f = 0; f < right.size(); ++f)
            twinRight[&clean.files[f]] = right[f];
        for (std::string& line : loggerAgainstTruth(clean, twin, right))
            untrue.push_back(std::move(line));
        if (!broughtThrough(clean))
            verdict.refused.push_back("the clean twin's " + clean.serial + " (" + describe(clean.draw) +
                                      ") was not brought through: " + clean.summary);
        if (!untrue.empty())
            verdict.road.push_back("the clean twin's " + clean.serial + " (" + describe(clean.draw) +
                                   "): " + joined(untrue));
    }
    for (std::string& line : rowsOfNoLogger(twin))
        verdict.road.push_back("on the clean road, " + line);
    for (std::size_t i = 0; i < faulty.loggers.size(); ++i) {
        // The twin's logger, when it holds what this one holds as the road begins: after a road
        // that set up one of them and not the other, they hold other recordings, and two set up
        // at other times have other setup histories. A twin's logger not brought through is
        // nothing to hold another to (it is REFUSED of its own).
        const LoggerOutcome& logger = faulty.loggers[i];
        const LoggerOutcome* clean = i < twin.loggers.size() && !logger.spare && logger.before == twin.loggers[i].before &&
                logger.sectors == twin.loggers[i].sectors &&
                logger.recordingStartSeconds == twin.loggers[i].recordingStartSeconds &&
                logger.setupHistory == twin.loggers[i].setupHistory && broughtThrough(twin.loggers[i])
            ? &twin.loggers[i]
            : nullptr;
        verdict.loggers.push_back(judgeLogger(clean, faulty.loggers[i], faulty, twinRight));
        verdict.verdict = std::max(verdict.verdict, verdict.loggers.back().verdict);
    }
    for (std::string& line : rowsOfNoLogger(faulty))
        verdict.road.push_back(std::move(line));
    for (const std::string& serial : faulty.otherProgramNotesLost)
        verdict.road.push_back("the note another program on the device-log folder stored of " + serial +
                               "'s recording was lost");
    for (const SavedFile& file : faulty.filesOfNoLogger)
        if (!named(twin.filesOfNoLogger, file.name))
            verdict.road.push_back("file \"" + printable(file.name) + "\" of no logger");
    for (const SavedFile& file : twin.filesOfNoLogger)
        verdict.road.push_back("on the clean road, file \"" + printable(file.name) + "\" of no logger");
    if (!verdict.refused.empty())
        verdict.verdict = std::max(verdict.verdict, Verdict::Refused);
    if (!verdict.road.empty())
        verdict.verdict = Verdict::Lost;
    return verdict;
}

}  // namespace kiv::tools::sim
