// The link simulation: its command line, its judge on small hand-made roads, its draws, and a
// seed's end, the same however often and in however many processes it runs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

#include "connect/DataSources/BatteryTest.h"
#include "connect/DataSources/DeviceDownloadState.h"
#include "connect/DataSources/ProgrammingState.h"
#include "core/parse/DatxFileParser.h"
#include "core/parse/DatxFileStatus.h"
#include "core/parse/DatxHeader.h"
#include "core/parse/HeaderBlockLayout.h"
#include "emulation/emulator/ParameterBlock.h"
#include "emulation/emulator/GeneratedSignal.h"
#include "emulation/emulator/LoggerFamily.h"
#include "emulation/emulator/LoggerProtocol.h"
#include "emulation/emulator/LoggerVariant.h"
#include "emulation/emulator/RecordingMemory.h"
#include "emulation/emulator/SignalScript.h"
#include "tests/support/TempFolder.h"
#include "tools/DeviceRoad.h"
#include "tools/LinkSimulation.h"
#include "tools/LinkSimulationProgram.h"
#include "tools/RoadJudge.h"
#include "tools/RoadTruth.h"
#include "tools/SimulatedFaults.h"
#include "tools/SimulatedRoad.h"

namespace kiv::tools::sim {
namespace {

int runProgram(const std::vector<std::string>& words, std::string& out, std::string& err)
{
    std::vector<const char*> argv{"kiv_link_simulation"};
    for (const std::string& word : words)
        argv.push_back(word.c_str());
    std::ostringstream outStream, errStream;
    const int status = runLinkSimulation(static_cast<int>(argv.size()), argv.data(), outStream, errStream);
    out = outStream.str();
    err = errStream.str();
    return status;
}

TEST(LinkSimulationCommandLine, BadArgumentsEndWithTwoAndSayWhy)
{
    struct Case {
        std::vector<std::string> words;
        const char* said;
    };
    const Case cases[] = {
        {{"--seeds", "0"}, "--seeds takes a number of seeds from 1"},
        {{"--seeds", "-5"}, "not \"-5\""},
        {{"--seeds", "12x"}, "not \"12x\""},
        {{"--seeds", "100000001"}, "--seeds takes"},
        {{"--from", "one"}, "--from takes a seed"},
        {{"--from", "18446744073709551615", "--seeds", "2"}, "runs past the last seed"},
        {{"--jobs", "0"}, "--jobs takes a number of processes from 1"},
        {{"--jobs", "257"}, "--jobs takes"},
        {{"--seed", "3", "--seeds", "10"}, "--seeds does not go with it"},
        {{"--seed", "3", "--jobs", "2"}, "--jobs does not go with it"},
        {{"--seed", "3", "--list"}, "--list does not go with it"},
        {{"--seed", ""}, "--seed takes a seed"},
        {{"--verbose"}, "--verbose and --keep go with --seed"},
        {{"--keep", "somewhere"}, "--verbose and --keep go with --seed"},
        {{"--seed", "3", "--keep", ""}, "--keep needs a folder name"},
        {{"--seed"}, "the required argument for option '--seed' is missing"},
        {{"seeds"}, "unexpected word \"seeds\""},
        {{"--seeds", "10", "--fast"}, "unrecognised option '--fast'"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& word : c.words)
            joined += " [" + word + "]";
        SCOPED_TRACE(joined);
        std::string out, err;
        EXPECT_EQ(runProgram(c.words, out, err), 2);
        EXPECT_NE(err.find(c.said), std::string::npos) << err;
        EXPECT_EQ(out, "") << "nothing runs";
    }
}

TEST(LinkSimulationCommandLine, HelpNamesWhatItLeavesOut)
{
    std::string out, err;
    EXPECT_EQ(runProgram({"--help"}, out, err), 0);
    EXPECT_EQ(err, "");
    for (std::size_t kind = 0; kind < kFaultKinds; ++kind) {
        const std::string name = std::string("\n  ") + nameOf(static_cast<FaultKind>(kind)) + " ";
        EXPECT_NE(out.find(name), std::string::npos) << "every fault kind is told: " << name;
    }
    std::replace(out.begin(), out.end(), '\n', ' ');
    out.erase(std::unique(out.begin(), out.end(), [](char a, char b) { return a == ' ' && b == ' '; }), out.end());
    for (const char* text : {"--seeds", "--from", "--jobs", "--seed", "--verbose", "--keep", "--list", "Left out",
                             "the same garble of one reply twice in a row", "one garbled sample byte",
                             "a slip that changes no sector counter", "the same slip on two reads",
                             "two last bytes of one command's replies later than its time limit",
                             "a stop sector told long into an older recording", "Counted apart, as RESIDUAL",
                             "a set-up the road says could not be confirmed"})
        EXPECT_NE(out.find(text), std::string::npos) << text;
}

// One MK4 holding a few minutes of movement and rest, plugged in alone.
RoadDraw oneMk4()
{
    RoadDraw road;
    road.clockSeconds = 600'000'000;
    LoggerDraw& logger = road.loggers.emplace_back();
    logger.family = emulator::LoggerFamily::MK4;
    logger.serialLow = 1234;
    logger.firmware = emulator::familyTraits(logger.family).firmwareVersion;
    logger.parameters = emulator::familyTraits(logger.family).defaults;
    logger.spec.seed = 3;
    logger.spec.script.move(60, emulator::Posture::Standing).still(120, emulator::Posture::LyingBack);
    logger.seconds = logger.spec.script.totalSeconds();
    return road;
}

// The clean road of one MK4 is run once for all the cases: each runs the same road again with
// a fault, or judges an outcome made up from it.
class HandMadeRoad : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = std::make_unique<test::TempFolder>();
        twin_ = std::make_unique<RoadOutcome>(runRoad(oneMk4(), nullptr, folder_->path() / "twin"));
    }
    static void TearDownTestSuite()
    {
        twin_.reset();
        folder_.reset();
    }

    const RoadOutcome& twin() const { return *twin_; }
    RoadOutcome runWith(const RoadFaults& faults) { return runRoad(oneMk4(), &faults, folder_->path() / next()); }
    static RoadFaults noFaults()
    {
        RoadFaults faults;
        faults.loggers.resize(1);
        faults.batteryJitter.resize(1, 0);
        return faults;
    }

private:
    std::string next() { return "road" + std::to_string(++roads_); }

    static inline std::unique_ptr<test::TempFolder> folder_;
    static inline std::unique_ptr<RoadOutcome> twin_;
    int roads_ = 0;
};

TEST_F(HandMadeRoad, TheCleanRoadComesThroughWithItsFile)
{
    ASSERT_EQ(twin().loggers.size(), 1u);
    const LoggerOutcome& logger = twin().loggers.front();
    EXPECT_TRUE(logger.cameThrough) << twin().printed;
    ASSERT_EQ(logger.files.size(), 1u);
    EXPECT_TRUE(logger.before.holdsRecording);
    EXPECT_FALSE(logger.after.holdsRecording) << "set up again";
    EXPECT_TRUE(twin().filesOfNoLogger.empty());
}

// Roads run again, with or without a fault, and judged against the clean one.
TEST_F(HandMadeRoad, ARoadRunAgainIsJudgedAgainstItsTwin)
{
    struct Case {
        const char* name;
        std::function<void(RoadFaults&)> fault;
        Verdict verdict;
    };
    const Case cases[] = {
        {"without a fault", [](RoadFaults&) {}, Verdict::Same},
        {"the stream stalls after two sectors: the download fails and nothing is set up",
         [](RoadFaults& f) { f.loggers[0].stopStreamingAfterSectors = 2; }, Verdict::Safe},
        {"silent from the start", [](RoadFaults& f) { f.loggers[0].silent = true; }, Verdict::Safe},
        {"one garbled stop-sector reply", [](RoadFaults& f) { f.loggers[0].garbleReply = {'j', 0, 0x10}; },
         Verdict::Same},
        // The upload: a logger whose files the cloud did not take is not set up.
        {"the cloud does not answer", [](RoadFaults& f) { f.cloud = CloudFault{0, CloudFault::Kind::NoAnswer}; },
         Verdict::Safe},
        {"the cloud answers with an error", [](RoadFaults& f) { f.cloud = CloudFault{0, CloudFault::Kind::Error}; },
         Verdict::Safe},
        {"the cloud answers a success of no bytes",
         [](RoadFaults& f) { f.cloud = CloudFault{0, CloudFault::Kind::EmptyBody}; }, Verdict::Safe},
        {"the file changes on the disk before its upload",
         [](RoadFaults& f) { f.cloud = CloudFault{0, CloudFault::Kind::BytesChanged, 700}; }, Verdict::Safe},
        // A logger whose recording's note cannot be stored is not set up.
        {"the note of how its recording was made cannot be stored", [](RoadFaults& f) { f.noteUnwritable = true; },
         Verdict::Safe},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoadFaults faults = noFaults();
        c.fault(faults);
        const RoadOutcome faulty = runWith(faults);
        const RoadVerdict verdict = judge(twin(), faulty);
        ASSERT_EQ(verdict.loggers.size(), 1u);
        EXPECT_EQ(verdict.verdict, c.verdict) << verdict.loggers.front().why << "\n" << faulty.printed;
        EXPECT_TRUE(verdict.road.empty());
    }
}

// Outcomes made up from the clean road's: what the judge sees in each, against the twin and
// against the truth of the logger.
TEST_F(HandMadeRoad, TheJudgeTellsSameSafeAndLost)
{
    namespace hb = header_block;
    constexpr std::size_t kHeaderBytes = 1024;
    struct Case {
        const char* name;
        std::function<void(RoadOutcome&, LoggerOutcome&)> change;
        Verdict verdict;
        const char* why;  // part of what the judge says, for LOST
    };
    // Where the sector records begin in a file: each is the LED-flash counter and the block
    // count (three bytes each), the battery byte and, on this MK4, two bytes of temperature.
    const auto trailerAt = [](const SavedFile& file) {
        DatxFileParser parser;
        parser.parseFile(file.path.parent_path().string() + "/", file.path.stem().string(), ".datx");
        EXPECT_EQ(parser.getStatus(), DATX_STATUS_OK);
        EXPECT_EQ(parser.getSensorData().recordLength, 9);
        return file.bytes.size() - parser.getSensorData().trailerSize();
    };
    // What a road that failed before the programming leaves: no commit, no row saying so.
    const auto notSetUp = [](RoadOutcome& road, LoggerOutcome& l) {
        l.cameThrough = false;
        l.commits.clear();
        l.after = l.before;
        l.setupHistoryAfter = l.setupHistory;
        l.host->programmingState = PROG_STATE_NOT_PROGRAMMED;
        road.setupRows.clear();
    };
    // A road a day after the one that filed the logger's recording and sent it to the cloud: the
    // logger carries the downloaded mark, this road's program holds no note of it, and it was set
    // up without being downloaded again.
    const auto filedOnAnEarlierRoad = [](RoadOutcome& road, LoggerOutcome& l) {
        constexpr std::uint32_t kDay = 86400;
        for (const SavedFile& file : l.files)
            l.filedBefore.push_back({file, l.pcClockBefore, l.pcClockAfter});
        for (const auto& [serial, copy] : road.cloud)
            l.cloudBefore.push_back({copy, l.pcClockBefore, l.pcClockAfter});
        l.files.clear();
        road.cloud.clear();
        road.downloadRows.clear();
        l.before.downloadedMark = true;
        l.host->downloadState = DL_STATE_IGNORE;
        l.pcClockBefore += kDay;
        l.pcClockAfter += kDay;
        l.clockAfter += kDay;
        road.pcClockAfter += kDay;
    };
    // Such a road that left the logger as it was, neither downloaded again nor set up, and said so,
    // with the note the road's computer holds of its serial.
    const auto keptAsItWas = [&](std::optional<KnownRecordings::Identity> note) {
        return [&, note](RoadOutcome& road, LoggerOutcome& l) {
            filedOnAnEarlierRoad(road, l);
            notSetUp(road, l);
            l.summary = DeviceRoad::kNotDownloadedAgain;
            l.notedHere = note;
            l.faultFree = true;
        };
    };
    // What a note of the clean road's recording holds.
    const KnownRecordings::Identity itsRecording = [this] {
        const std::vector<std::uint8_t>& bytes = twin().loggers.front().files.front().bytes;
        DatxHeader header;
        EXPECT_EQ(header.decodeBlock({bytes.begin(), bytes.begin() + kHeaderBytes}, false), DATX_STATUS_OK);
        return KnownRecordings::identityOf(header);
    }();
    KnownRecordings::Identity anotherRecording = itsRecording;
    anotherRecording.timeBaseSeconds -= 86400;
    // And one whose download failed: no file, and a row of the download log saying so.
    const auto notThroughAndUntouched = [&](RoadOutcome& road, LoggerOutcome& l) {
        notSetUp(road, l);
        l.files.clear();
        l.host->downloadState = DL_STATE_FAILED;
        road.downloadRows.front().result = "FAILED";
    };
    const Case cases[] = {
        {"the twin's very road", [](RoadOutcome&, LoggerOutcome&) {}, Verdict::Same, ""},
        {"stopped an hour late",
         [](RoadOutcome&, LoggerOutcome& l) { ++l.files.front().bytes.at(hb::kStopTime + hb::kHour); }, Verdict::Lost,
         "stop 3600 s off the recording's"},
        {"downloaded a year before the road",
         [](RoadOutcome&, LoggerOutcome& l) { --l.files.front().bytes.at(hb::kDownloadTime + hb::kYear); },
         Verdict::Lost, "downloaded -31"},
        {"another stop reason in the header",
         [](RoadOutcome&, LoggerOutcome& l) { l.files.front().bytes.at(hb::kStopReason) = 2; }, Verdict::Lost,
         "stop reason 2 for 64"},
        {"another set-up number in the header",
         [](RoadOutcome&, LoggerOutcome& l) { ++l.files.front().bytes.at(hb::kSetupNumber); }, Verdict::Lost,
         "set-up number"},
        {"the first sector's battery other",
         [&](RoadOutcome&, LoggerOutcome& l) { l.files.front().bytes.at(trailerAt(l.files.front()) + 6) ^= 0x01; },
         Verdict::Lost, "sector 0's battery"},
        {"the first sector's block count other",
         [&](RoadOutcome&, LoggerOutcome& l) { l.files.front().bytes.at(trailerAt(l.files.front()) + 5) ^= 0x01; },
         Verdict::Lost, "sector 0's block count"},
        {"the first sector's temperature other",
         [&](RoadOutcome&, LoggerOutcome& l) { l.files.front().bytes.at(trailerAt(l.files.front()) + 8) ^= 0x01; },
         Verdict::Lost, "sector 0's temperature"},
        {"one sample byte other",
         [](RoadOutcome&, LoggerOutcome& l) { l.files.front().bytes.at(kHeaderBytes + 7) ^= 0x01; }, Verdict::Lost,
         "reported through; file"},
        {"a stop sector other",
         [](RoadOutcome&, LoggerOutcome& l) { l.files.front().bytes.at(hb::kStopSectorLow) ^= 0x10; }, Verdict::Lost,
         "is not its recording: sectors 0-"},
        {"a file a sector short",
         [](RoadOutcome&, LoggerOutcome& l) { l.files.front().bytes.resize(l.files.front().bytes.size() - 256); },
         Verdict::Lost, "is not its recording"},
        {"download failed, the logger as it was", notThroughAndUntouched, Verdict::Safe, ""},
        {"download failed with no fault of its own, the logger as it was",
         [&](RoadOutcome& road, LoggerOutcome& l) {
             notThroughAndUntouched(road, l);
             l.faultFree = true;
         },
         Verdict::Refused, "no fault of its own, yet not brought through"},
        {"reported through with no fault of its own", [](RoadOutcome&, LoggerOutcome& l) { l.faultFree = true; },
         Verdict::Same, ""},
        {"serial digits written back other than its own",
         [](RoadOutcome&, LoggerOutcome& l) { l.after.serialWriteBack = std::array<std::uint8_t, 5>{1, 2, 3, 4, 5}; },
         Verdict::Lost, "written back to it"},
        {"download failed, yet marked downloaded",
         [&](RoadOutcome& road, LoggerOutcome& l) {
             notThroughAndUntouched(road, l);
             l.after.downloadedMark = true;
         },
         Verdict::Lost, "marked downloaded with its recording in no file of its own"},
        {"download failed, and the recording erased",
         [&](RoadOutcome& road, LoggerOutcome& l) {
             notThroughAndUntouched(road, l);
             l.after.holdsRecording = false;
         },
         Verdict::Lost, "set up again with its recording in no file of its own"},
        {"the twin's file, then programming cut short",
         [&](RoadOutcome& road, LoggerOutcome& l) {
             notSetUp(road, l);
             l.after.parameters[8] ^= 0x01;
             l.after.downloadedMark = true;
         },
         Verdict::Safe, ""},
        {"said to come through with no file",
         [&](RoadOutcome& road, LoggerOutcome& l) {
             notThroughAndUntouched(road, l);
             l.cameThrough = true;
         },
         Verdict::Lost, "said to have come through with its recording in no file of its own"},
        {"a second file beside the twin's",
         [](RoadOutcome&, LoggerOutcome& l) {
             l.cameThrough = false;
             SavedFile extra = l.files.front();
             extra.name += " again";
             l.files.push_back(extra);
         },
         Verdict::Lost, "the twin has not"},
        {"the twin's file under another name",
         [](RoadOutcome& road, LoggerOutcome& l) {
             l.cameThrough = false;
             l.files.front().name += " renamed";
             road.downloadRows.front().fileName = l.files.front().name + ".datx";
         },
         Verdict::Lost, "under another name"},
        {"said to be set up with a rate it does not record at",
         [](RoadOutcome&, LoggerOutcome& l) { ++l.after.parameters[emulator::ParameterBlock::kRateOffset]; },
         Verdict::Lost, "set up with parameter byte 8"},
        {"said to be set up, and took no commit",
         [](RoadOutcome&, LoggerOutcome& l) {
             l.commits.clear();
             l.after.setupNumber = l.before.setupNumber;
             l.after.holdsRecording = true;
         },
         Verdict::Lost, "said to be set up, yet it took no new set-up"},
        {"counts at the commit, and its set-up number did not move for the commit it took",
         [](RoadOutcome&, LoggerOutcome& l) { l.after.setupNumber = l.before.setupNumber; }, Verdict::Lost,
         "its set-up number moved by 0 for the 1 commit(s) it took"},
        {"counts a set-up as its block is written, and the block written once more than the twin's",
         [](RoadOutcome&, LoggerOutcome& l) {
             l.draw.variant.setUpCount = emulator::LoggerVariant::SetUpCount::AtBlockWrite;
             emulator::ParameterBlock::setSetupNumber(l.after.parameters, ++l.after.setupNumber);
         },
         Verdict::Same, ""},
        {"counts at the commit, sent its start once more than the twin and took a commit each time",
         [](RoadOutcome&, LoggerOutcome& l) {
             l.commits.push_back(l.commits.back() + 20);
             emulator::ParameterBlock::setSetupNumber(l.after.parameters, ++l.after.setupNumber);
         },
         Verdict::Same, ""},
        {"counts at the commit, its set-up number moved by four for one commit",
         [](RoadOutcome&, LoggerOutcome& l) {
             l.after.setupNumber = static_cast<std::uint16_t>(l.before.setupNumber + 4);
             emulator::ParameterBlock::setSetupNumber(l.after.parameters, l.after.setupNumber);
         },
         Verdict::Lost, "its set-up number moved by 4 for the 1 commit(s) it took"},
        {"never counts a set-up, and holds another set-up number than the twin's where the line garbled what "
         "was written to it",
         [](RoadOutcome&, LoggerOutcome& l) {
             l.draw.variant.setUpCount = emulator::LoggerVariant::SetUpCount::Never;
             l.hostBytesGarbled = true;
             emulator::ParameterBlock::setSetupNumber(l.after.parameters, ++l.after.setupNumber);
         },
         Verdict::Same, ""},
        {"never counts a set-up, and holds another set-up number than the twin's",
         [](RoadOutcome&, LoggerOutcome& l) {
             l.draw.variant.setUpCount = emulator::LoggerVariant::SetUpCount::Never;
             emulator::ParameterBlock::setSetupNumber(l.after.parameters, ++l.after.setupNumber);
         },
         Verdict::Lost, "against the twin's logger, setup number"},
        {"set up with another start block",
         [](RoadOutcome&, LoggerOutcome& l) { l.after.startBlock[4] ^= 0x01; }, Verdict::Lost,
         "set up with start block"},
        {"a set-up row of another resolution",
         [](RoadOutcome& road, LoggerOutcome&) { road.setupRows.front().bits = 8; }, Verdict::Lost,
         "the set-up log says it was set up, 8 bit where it records 10"},
        {"its clock set a minute off the PC's",
         [](RoadOutcome&, LoggerOutcome& l) { l.clockAfter += 60; }, Verdict::Lost, "s off the PC's"},
        {"set up with no clock sent, its own a few seconds off the PC's",
         [](RoadOutcome&, LoggerOutcome& l) { l.clockSets = 0; }, Verdict::Lost, "no clock value was sent to it"},
        {"set up with no clock sent, its own 18.6 h off the PC's",
         [](RoadOutcome&, LoggerOutcome& l) {
             l.clockSets = 0;
             l.clockAfter += 66960;
         },
         Verdict::Lost, "no clock value was sent to it; its clock, set up by the program, reads 669"},
        {"the download log says it failed",
         [](RoadOutcome& road, LoggerOutcome&) { road.downloadRows.front().result = "FAILED"; }, Verdict::Lost,
         "no row of the download log says so"},
        {"the download log names another file",
         [](RoadOutcome& road, LoggerOutcome&) { road.downloadRows.front().fileName = "MK141234 other.datx"; },
         Verdict::Lost, "which it has not"},
        {"the download log tells another size",
         [](RoadOutcome& road, LoggerOutcome&) { road.downloadRows.front().fileSize = "1KB"; }, Verdict::Lost,
         "1KB for a file of"},
        {"the download log tells another stop sector",
         [](RoadOutcome& road, LoggerOutcome&) { road.downloadRows.front().stopSector += "1"; }, Verdict::Lost,
         "the download log says it was downloaded, sectors 0-"},
        {"the download log tells another start",
         [](RoadOutcome& road, LoggerOutcome&) { road.downloadRows.front().startTime = "1/1/2020 0:0:0"; },
         Verdict::Lost, "s off the recording's"},
        {"set up before the cloud holds its recording", [](RoadOutcome& road, LoggerOutcome&) { road.cloud.clear(); },
         Verdict::Lost, "set up again before the cloud holds its recording"},
        {"the cloud holds a copy other than its recording",
         [](RoadOutcome& road, LoggerOutcome&) { road.cloud.front().second.bytes.at(kHeaderBytes + 7) ^= 0x01; },
         Verdict::Lost, "the cloud holds \"MK141234"},
        {"its clock off while it was out, and so not counting",
         [](RoadOutcome&, LoggerOutcome& l) {
             l.clockAfter += 60;
             l.pluggedAtEnd = false;
         },
         Verdict::Same, ""},
        {"set up again, its recording filed whole on an earlier road", filedOnAnEarlierRoad, Verdict::Same, ""},
        {"set up again, the earlier road's file of its recording a sample other",
         [&](RoadOutcome& road, LoggerOutcome& l) {
             filedOnAnEarlierRoad(road, l);
             l.filedBefore.front().file.bytes.at(kHeaderBytes + 7) ^= 0x01;
         },
         Verdict::Lost, "set up again with its recording in no file of its own"},
        {"set up again, its recording filed on an earlier road as the next recording's block describes it",
         [&](RoadOutcome& road, LoggerOutcome& l) {
             filedOnAnEarlierRoad(road, l);
             l.filedBefore.front().file.bytes.at(hb::kSampleRate) = 50;
         },
         Verdict::Lost, "said to have come through with its recording in no file of its own"},
        {"set up again, its recording filed on an earlier road and never sent to the cloud",
         [&](RoadOutcome& road, LoggerOutcome& l) {
             filedOnAnEarlierRoad(road, l);
             l.cloudBefore.clear();
         },
         Verdict::Lost, "set up again before the cloud holds its recording"},
        // Its recording carries the downloaded mark and no note here names it: it was filed where
        // it was downloaded, yet nothing here tells how it was made. Left as it was and said so, it
        // is not refused; only where the road could not know better.
        {"its recording downloaded before and no note here, left as it was and said so", keptAsItWas(std::nullopt),
         Verdict::Safe, ""},
        {"its recording downloaded before and a note here of another recording, left as it was and said so",
         keptAsItWas(anotherRecording), Verdict::Safe, ""},
        {"its recording downloaded before and a note here of it, left as it was", keptAsItWas(itsRecording),
         Verdict::Refused, "no fault of its own, yet not brought through"},
        {"its recording downloaded before and no note here, left as it was without a word why",
         [&](RoadOutcome& road, LoggerOutcome& l) {
             keptAsItWas(std::nullopt)(road, l);
             l.summary = "download ignored; not programmed, its recording stays on it";
         },
         Verdict::Refused, "no fault of its own, yet not brought through"},
        {"its recording never marked downloaded, left as it was and said to have been",
         [&](RoadOutcome& road, LoggerOutcome& l) {
             keptAsItWas(std::nullopt)(road, l);
             l.before.downloadedMark = false;
             l.after.downloadedMark = false;
         },
         Verdict::Refused, "no fault of its own, yet not brought through"},
        {"a good battery said to be NOT connected",
         [](RoadOutcome&, LoggerOutcome& l) { l.host->battery = HostView::Battery::NotConnected; }, Verdict::Lost,
         "said to be NOT connected"},
        {"a battery that is not connected said to be connected",
         [](RoadOutcome&, LoggerOutcome& l) { l.draw.health = BatteryHealth::NotConnected; }, Verdict::Lost,
         "said to be connected"},
    };
    ASSERT_TRUE(twin().loggers.front().host.has_value());
    ASSERT_EQ(twin().setupRows.size(), 1u);
    ASSERT_EQ(twin().downloadRows.size(), 1u);
    ASSERT_EQ(twin().cloud.size(), 1u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoadOutcome faulty = twin();
        c.change(faulty, faulty.loggers.front());
        const RoadVerdict verdict = judge(twin(), faulty);
        ASSERT_EQ(verdict.loggers.size(), 1u);
        EXPECT_EQ(verdict.loggers.front().verdict, c.verdict) << verdict.loggers.front().why;
        EXPECT_NE(verdict.loggers.front().why.find(c.why), std::string::npos) << verdict.loggers.front().why;
        EXPECT_EQ(verdict.verdict, c.verdict);
    }
}

// Every ".datx" file in the folder, its bytes changed by `change`.
void changeFiles(const std::filesystem::path& folder, const std::function<void(std::vector<char>&)>& change)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".datx")
            continue;
        std::vector<char> bytes(std::filesystem::file_size(entry.path()));
        std::ifstream(entry.path(), std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        change(bytes);
        std::ofstream(entry.path(), std::ios::binary | std::ios::trunc)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
}

// A mistake of the program hits the clean twin as well, and the two roads stay alike: held to
// what the loggers recorded and what the road did, it is found all the same. Here each road's
// files or logs are changed as a writer that got them wrong would leave them.
TEST(LinkSimulationTruth, AnErrorThatHitsTheTwinTooIsFound)
{
    namespace hb = header_block;
    const auto flipLastDataByte = [](const std::filesystem::path& folder) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().extension() != ".datx")
                continue;
            DatxFileParser parser;
            parser.parseFile(folder.string() + "/", entry.path().stem().string(), ".datx");
            ASSERT_EQ(parser.getStatus(), DATX_STATUS_OK);
            std::fstream file(entry.path(), std::ios::in | std::ios::out | std::ios::binary);
            // The data end where the "tail" marker and the trailer begin.
            const auto at = static_cast<std::streamoff>(std::filesystem::file_size(entry.path()) -
                                                         parser.getSensorData().trailerSize() - 4 - 1);
            file.seekg(at);
            const auto byte = static_cast<char>(file.get() ^ 0x01);
            file.seekp(at);
            file.put(byte);
        }
    };
    // The stop sector, the download log's last column, one more in every row.
    const auto laterStopSectorInTheLog = [](const std::filesystem::path& folder) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().filename().string().rfind("DownloadLog_", 0) != 0)
                continue;
            std::ifstream in(entry.path());
            std::string text;
            for (std::string line; std::getline(in, line);) {
                const std::size_t last = line.rfind(';');
                const std::string stop = last == std::string::npos ? "" : line.substr(last + 1);
                if (!stop.empty() && stop.find_first_not_of("0123456789") == std::string::npos)
                    line = line.substr(0, last + 1) + std::to_string(std::stoul(stop) + 1);
                text += line + "\n";
            }
            std::ofstream(entry.path(), std::ios::trunc) << text;
        }
    };
    struct Case {
        const char* name;
        AfterRoad plant;
        const char* why;
    };
    const Case cases[] = {
        {"every file's last data byte flipped", flipLastDataByte, "is not its recording"},
        {"every file's stop an hour late",
         [](const std::filesystem::path& folder) {
             changeFiles(folder, [](std::vector<char>& b) { ++b.at(hb::kStopTime + hb::kHour); });
         },
         "stop 3600 s off the recording's"},
        {"every file's download date a year early",
         [](const std::filesystem::path& folder) {
             changeFiles(folder, [](std::vector<char>& b) { --b.at(hb::kDownloadTime + hb::kYear); });
         },
         "s from the road's start"},
        {"the download log's stop sectors one more", laterStopSectorInTheLog,
         "the download log says it was downloaded, sectors 0-"},
    };
    // Seed 1: an MK4 alone, its road SAME as its twin's.
    test::TempFolder folder;
    const SeedRun clean = runSeed(1, folder.path());
    ASSERT_EQ(clean.verdict.verdict, Verdict::Same);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SeedRun planted = runSeed(1, folder.path(), false, c.plant);
        EXPECT_EQ(planted.verdict.verdict, Verdict::Lost);
        ASSERT_FALSE(planted.verdict.road.empty());
        EXPECT_NE(planted.verdict.road.front().find("the clean twin's MK141106 (MK4 firmware 626"), std::string::npos)
            << planted.verdict.road.front();
        EXPECT_NE(planted.verdict.road.front().find(c.why), std::string::npos) << planted.verdict.road.front();
        ASSERT_EQ(planted.verdict.loggers.size(), 1u);
        EXPECT_NE(planted.verdict.loggers.front().why.find(c.why), std::string::npos)
            << planted.verdict.loggers.front().why;
    }
}

// A bad-stopped recording tells no stop: the program dates its end by its LED flashes, and the
// judge holds the file to where the recording's samples end, short of it by a flash at the most.
// An MK4Plus that interleaves its magnetometer records at 20 Hz whatever the rate byte says, and
// counts its flashes at that byte or by its samples: either way its file ends where its samples
// do; an hour more is still found.
TEST(LinkSimulationTruth, ABadStoppedRecordingEndsWhereItsSamplesEnd)
{
    namespace hb = header_block;
    using FlashBasis = emulator::LoggerVariant::FlashBasis;
    struct Case {
        const char* name;
        emulator::LoggerFamily family;
        int firmware;
        std::uint8_t bits;
        std::uint8_t rateHz;
        bool hourLate;
        Verdict verdict;
        FlashBasis flashBasis = FlashBasis::RateByte;
    };
    const Case cases[] = {
        {"an MK4 at 20 Hz", emulator::LoggerFamily::MK4, 626, 8, 20, false, Verdict::Same},
        {"an interleaving MK4Plus, rate byte 40 Hz", emulator::LoggerFamily::MK4Plus, 960, 10, 40, false, Verdict::Same},
        {"an interleaving MK4Plus, rate byte 10 Hz", emulator::LoggerFamily::MK4Plus, 960, 10, 10, false, Verdict::Same},
        {"an interleaving MK4Plus, rate byte 40 Hz, its file an hour late", emulator::LoggerFamily::MK4Plus, 960, 10,
         40, true, Verdict::Lost},
        {"an interleaving MK4Plus, rate byte 40 Hz, flashes counted by its samples", emulator::LoggerFamily::MK4Plus,
         960, 8, 40, false, Verdict::Same, FlashBasis::Samples},
        {"an interleaving MK4Plus, rate byte 10 Hz, flashes counted by its samples", emulator::LoggerFamily::MK4Plus,
         960, 10, 10, false, Verdict::Same, FlashBasis::Samples},
        {"an interleaving MK4Plus, rate byte 10 Hz, flashes counted by its samples, its file an hour late",
         emulator::LoggerFamily::MK4Plus, 960, 10, 10, true, Verdict::Lost, FlashBasis::Samples},
    };
    test::TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoadDraw road = oneMk4();
        LoggerDraw& logger = road.loggers.front();
        logger.family = c.family;
        logger.firmware = c.firmware;
        logger.parameters = emulator::familyTraits(c.family).defaults;
        logger.parameters.bits = c.bits;
        logger.parameters.rateHz = c.rateHz;
        logger.variant.flashBasis = c.flashBasis;
        logger.spec.badStop = true;
        RoadRecordings recordings;
        const RoadOutcome twin = runRoad(road, nullptr, folder.path() / "twin", false, nullptr, &recordings);
        RoadFaults none;
        none.loggers.resize(1);
        none.batteryJitter.resize(1, 0);
        const AfterRoad hourLate = [](const std::filesystem::path& at) {
            changeFiles(at, [](std::vector<char>& b) { ++b.at(hb::kStopTime + hb::kHour); });
        };
        const RoadOutcome again = runRoad(road, &none, folder.path() / "again", false,
                                          c.hourLate ? hourLate : AfterRoad{}, &recordings);
        ASSERT_EQ(twin.loggers.size(), 1u);
        EXPECT_TRUE(twin.loggers.front().badStopped);
        const RoadVerdict verdict = judge(twin, again);
        ASSERT_EQ(verdict.loggers.size(), 1u);
        EXPECT_EQ(verdict.verdict, c.verdict) << verdict.loggers.front().why << "\n"
                                              << (verdict.road.empty() ? "" : verdict.road.front());
        if (c.hourLate) {
            // Short of the samples' end by the part of a flash its flashes leave out, and an hour.
            std::smatch off;
            const std::string& why = verdict.loggers.front().why;
            ASSERT_TRUE(std::regex_search(why, off, std::regex("stop (\\d+) s off the recording's"))) << why;
            EXPECT_NEAR(std::stoi(off[1]), 3600, 4) << why;
        }
        std::filesystem::remove_all(folder.path() / "twin");
        std::filesystem::remove_all(folder.path() / "again");
    }
}

// A sector's record counts the recording's 64-sample blocks in single precision: past 2^24 samples
// (three days still at 100 Hz) the count is that of the nearest number a float holds, which is what
// the judge holds the record to.
TEST(LinkSimulationTruth, ASectorsBlockCountIsCountedAsTheRecordCountsIt)
{
    RoadDraw road = oneMk4();
    LoggerDraw& logger = road.loggers.front();
    logger.family = emulator::LoggerFamily::Micro;
    logger.firmware = emulator::familyTraits(logger.family).firmwareVersion;
    logger.parameters = emulator::familyTraits(logger.family).defaults;
    logger.parameters.bits = 10;
    logger.parameters.rateHz = 100;
    // A run of an odd count of samples early on: the counts of the sectors after it are odd.
    logger.spec.script = {};
    logger.spec.script.move(30, emulator::Posture::Standing)
        .still(1000.01, emulator::Posture::Sitting)
        .move(30, emulator::Posture::Standing)
        .still(72 * 3600, emulator::Posture::LyingBack);
    logger.seconds = logger.spec.script.totalSeconds();
    test::TempFolder folder;
    RoadRecordings recordings;
    const RoadOutcome twin = runRoad(road, nullptr, folder.path() / "twin", false, nullptr, &recordings);
    ASSERT_EQ(twin.loggers.size(), 1u);
    // Some sector's count so far lies where a float's blocks and the exact ones round apart.
    const emulator::RecordingMemory& memory = *twin.loggers.front().memory;
    std::uint64_t counted = 0;
    int apart = 0;
    for (std::uint32_t n = 0; n < memory.sectorCount(); ++n) {
        counted += samplesCountedIn(memory.sector(n), memory.format());
        const std::uint64_t whole = counted / 64, rest = counted % 64;
        const std::uint64_t exact = rest > 32 || (rest == 32 && whole % 2 == 1) ? whole + 1 : whole;
        const float blocks = static_cast<float>(counted) / 64.0f;
        apart += std::fabs(blocks - static_cast<float>(exact)) >= 0.5f ? 1 : 0;
    }
    ASSERT_GT(apart, 0) << "no sector's count tells the two apart";
    RoadFaults none;
    none.loggers.resize(1);
    none.batteryJitter.resize(1, 0);
    const RoadOutcome again = runRoad(road, &none, folder.path() / "again", false, nullptr, &recordings);
    const RoadVerdict verdict = judge(twin, again);
    ASSERT_EQ(verdict.loggers.size(), 1u);
    EXPECT_EQ(verdict.verdict, Verdict::Same) << verdict.loggers.front().why << "\n"
                                              << (verdict.road.empty() ? "" : verdict.road.front());
}

// A logger of a variant its protocol allows, alone on a road with no fault: it comes through as
// a logger of none does, and its road run again ends as the first.
TEST(LinkSimulationVariants, AHealthyLoggerWithAVariantComesThroughAsItsTwin)
{
    using SetUpCount = emulator::LoggerVariant::SetUpCount;
    struct Case {
        const char* name;
        std::function<void(LoggerDraw&)> variant;
    };
    const Case cases[] = {
        {"counts a set-up as its block is written", [](LoggerDraw& l) { l.variant.setUpCount = SetUpCount::AtBlockWrite; }},
        {"never counts a set-up", [](LoggerDraw& l) { l.variant.setUpCount = SetUpCount::Never; }},
        {"an older recording past its stop sector",
         [](LoggerDraw& l) {
             l.variant.setUpErasesMemory = false;
             emulator::RecordingSpec older;
             older.script.still(3 * 3600, emulator::Posture::Sitting);
             older.seed = 9;
             l.olderRecording = older;
         }},
        {"a memory of 131072 sectors", [](LoggerDraw& l) { l.variant.memorySectors = 131072; }},
        {"slow replies, each within its time limit",
         [](LoggerDraw& l) {
             for (const auto& [command, ms] : std::vector<std::pair<std::uint8_t, int>>{
                      {'a', 8000}, {'v', 5000}, {'n', 5000}, {'r', 5000}, {'l', 5000}, {'H', 5000}, {'x', 8000},
                      {'j', 8000}, {'z', 8000}, {'u', 2500}, {'t', 2500}, {'g', 2500}, {'o', 800}, {'w', 800},
                      {'p', 800}})
                 l.variant.replyTimes[command] = std::chrono::milliseconds(ms);
         }},
        {"a battery that wanders by 6", [](LoggerDraw& l) { l.batteryWander = 6; }},
        {"recording as it is plugged in", [](LoggerDraw& l) { l.recording = true; }},
        {"a memory that ends at its stop sector and sends nothing past it",
         [](LoggerDraw& l) {
             l.memoryEndsAtStop = true;
             l.variant.pastTheEnd = emulator::LoggerVariant::PastTheEnd::NothingSent;
         }},
        {"a memory that ends at its stop sector, its address wrapping past it",
         [](LoggerDraw& l) { l.memoryEndsAtStop = true; }},
        {"a memory its recording filled",
         [](LoggerDraw& l) {
             l.memoryEndsAtStop = true;
             l.variant.pastTheEnd = emulator::LoggerVariant::PastTheEnd::NothingSent;
             l.spec.stopReason = 0;
             l.spec.programmedSeconds = 3600;
         }},
        {"adds its history entry as its block is written",
         [](LoggerDraw& l) { l.variant.historyEntryAt = emulator::LoggerVariant::HistoryEntryAt::BlockWrite; }},
        {"adds its history entry as its start block is written",
         [](LoggerDraw& l) { l.variant.historyEntryAt = emulator::LoggerVariant::HistoryEntryAt::StartBlockWrite; }},
        {"shows a start as soon as it is written", [](LoggerDraw& l) { l.variant.startShownOnceWritten = true; }},
        {"never counts a set-up and adds nothing to its history",
         [](LoggerDraw& l) {
             l.variant.setUpCount = SetUpCount::Never;
             l.variant.setUpAddsHistoryEntry = false;
         }},
        {"counts a set-up as its block is written, adds its entry then, shows a start once written and tells "
         "its recording's offsets after a set-up",
         [](LoggerDraw& l) {
             l.variant.setUpCount = SetUpCount::AtBlockWrite;
             l.variant.historyEntryAt = emulator::LoggerVariant::HistoryEntryAt::BlockWrite;
             l.variant.startShownOnceWritten = true;
             l.variant.setUpClearsLastSector = false;
         }},
    };
    test::TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoadDraw road = oneMk4();
        c.variant(road.loggers.front());
        ASSERT_TRUE(road.loggers.front().varies());
        RoadRecordings recordings;
        const RoadOutcome twin = runRoad(road, nullptr, folder.path() / "twin", false, nullptr, &recordings);
        RoadFaults none;
        none.loggers.resize(1);
        none.batteryJitter.resize(1, 0);
        RoadOutcome again = runRoad(road, &none, folder.path() / "again", false, nullptr, &recordings);
        again.loggers.front().faultFree = true;
        const RoadVerdict verdict = judge(twin, again);
        ASSERT_EQ(verdict.loggers.size(), 1u);
        EXPECT_EQ(verdict.verdict, Verdict::Same) << verdict.loggers.front().why << "\n"
                                                  << (verdict.refused.empty() ? "" : verdict.refused.front()) << "\n"
                                                  << (verdict.road.empty() ? "" : verdict.road.front()) << "\n"
                                                  << again.printed;
        std::filesystem::remove_all(folder.path() / "twin");
        std::filesystem::remove_all(folder.path() / "again");
    }
}

// A logger's memory keeps its size from road to road: one that ended at its first recording's stop
// sector ends there on the next road too, and a later recording longer than it stops where the
// memory is full (stop reason 0). One set up on a road may still be recording as it is plugged in
// on the next, and is left as it was. Each road ends as its twin's.
TEST(LinkSimulationRoads, ALaterRoadFindsTheMemoryItsLoggerHasAndMayFindItRecording)
{
    struct Case {
        const char* name;
        double laterSeconds;  // of walking
        bool recording;
        bool filled;  // the later recording stopped where the memory is full
    };
    const Case cases[] = {
        {"a later recording longer than the memory", 900, false, true},
        {"a later recording shorter than the memory", 30, false, false},
        {"recording as it is plugged in on the second road", 30, true, false},
    };
    test::TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoadDraw road = oneMk4();
        road.loggers.front().memoryEndsAtStop = true;
        road.loggers.front().variant.pastTheEnd = emulator::LoggerVariant::PastTheEnd::NothingSent;
        LaterRecording later;
        later.kind = RecordingKind::Moving;
        later.spec.seed = 12;
        later.spec.script.move(c.laterSeconds, emulator::Posture::Standing);
        later.seconds = c.laterSeconds;
        later.recording = c.recording;
        road.later.push_back({later});
        RoadRecordings recordings;
        std::vector<RoadOutcome> twin, again;
        for (auto [name, roads] : {std::pair{"twin", &twin}, std::pair{"again", &again}}) {
            RoadSequence sequence(road, folder.path() / c.name / name, false, &recordings);
            RoadFaults none;
            none.loggers.resize(1);
            none.batteryJitter.resize(1, 0);
            for (int k = 0; k < 2; ++k)
                roads->push_back(sequence.next(roads == &twin ? nullptr : &none));
        }
        const LoggerOutcome& first = twin[0].loggers.front();
        const LoggerOutcome& second = twin[1].loggers.front();
        ASSERT_TRUE(second.memory);
        EXPECT_LE(second.sectors, first.sectors) << "a recording past the memory's end";
        EXPECT_EQ(second.sectors >= first.sectors - 1, c.filled) << second.sectors << " of " << first.sectors;
        EXPECT_EQ(second.draw.spec.stopReason == 0, c.filled);
        EXPECT_EQ(second.draw.recording, c.recording);
        for (std::size_t k = 0; k < 2; ++k) {
            SCOPED_TRACE(k + 1);
            again[k].loggers.front().faultFree = true;
            const RoadVerdict verdict = judge(twin[k], again[k]);
            EXPECT_EQ(verdict.verdict, Verdict::Same) << verdict.loggers.front().why << "\n"
                                                      << (verdict.refused.empty() ? "" : verdict.refused.front())
                                                      << "\n" << again[k].printed;
        }
    }
}

// A logger records anew before the next road only when its set-up ended: one whose set-up failed
// after its parameter block was written (and counted, where the logger counts it then) still
// holds the recording it had, under that block.
TEST(LinkSimulationRoads, ALoggerWhoseSetUpFailedRecordsNothingNewBeforeTheNextRoad)
{
    using SetUpCount = emulator::LoggerVariant::SetUpCount;
    struct Case {
        const char* name;
        SetUpCount count;
        bool setUpFails;
    };
    const Case cases[] = {
        {"counted at the commit, set up", SetUpCount::AtCommit, false},
        {"counted at the block write, set up", SetUpCount::AtBlockWrite, false},
        {"counted at the commit, its set-up failed", SetUpCount::AtCommit, true},
        {"counted at the block write, its set-up failed", SetUpCount::AtBlockWrite, true},
        {"never counted, its set-up failed", SetUpCount::Never, true},
    };
    test::TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoadDraw road = oneMk4();
        LoggerDraw& drawn = road.loggers.front();
        drawn.variant.setUpCount = c.count;
        // At 8 g: the set-up writes the program's block over the logger's.
        drawn.parameters.rangeCode = 2;
        LaterRecording later;
        later.spec.seed = 11;
        later.spec.script.still(600, emulator::Posture::Sitting);
        later.seconds = later.spec.script.totalSeconds();
        road.later.push_back({later});
        RoadSequence sequence(road, folder.path() / c.name);
        RoadFaults faults;
        faults.loggers.resize(1);
        faults.batteryJitter.resize(1, 0);
        faults.loggers[0].startBlockEchoGarbled = c.setUpFails;
        const RoadOutcome first = sequence.next(&faults);
        ASSERT_EQ(first.loggers.size(), 1u);
        ASSERT_EQ(first.loggers.front().cameThrough, !c.setUpFails) << first.printed;
        ASSERT_NE(first.loggers.front().after.parameters, first.loggers.front().before.parameters);
        const RoadOutcome second = sequence.next(nullptr);
        ASSERT_EQ(second.loggers.size(), 1u);
        const LoggerOutcome& logger = second.loggers.front();
        ASSERT_TRUE(logger.memory);
        EXPECT_EQ(logger.memory == first.loggers.front().memory, c.setUpFails)
            << "holds " << logger.draw.seconds << " s for the " << first.loggers.front().draw.seconds << " s it held";
    }
}

// A set-up is the commit the logger took, whatever else it shows of one: a logger may count its
// set-ups at the block write or never, add its history entry before the commit or none, show a
// start once it is written, and keep telling its recording's offsets. One MK4, set up on a first
// road with no fault; on the road judged (the first, holding its recording, or the second, holding
// none and already holding the start it is sent) its commit is lost on every send or once, beside
// its twin's. Where it took no commit, a set-up said to be unconfirmed is a residual only on a
// logger that shows nothing a commit changes; on one that shows something, it is LOST.
TEST(LinkSimulationJudge, ASetUpIsTheCommitTheLoggerTook)
{
    using Variant = emulator::LoggerVariant;
    struct Case {
        const char* name;
        std::function<void(Variant&)> variant;
        bool secondRoad;
        int commitsLost;
        const char* verdict;
        const char* why;  // part of what the judge says, where it says anything
    };
    const auto neverCountsNorAdds = [](Variant& v) {
        v.setUpCount = Variant::SetUpCount::Never;
        v.setUpAddsHistoryEntry = false;
    };
    const auto tellsNothingOfItsRecording = [](Variant& v) {
        v.setUpCount = Variant::SetUpCount::Never;
        v.startShownOnceWritten = true;
        v.setUpClearsLastSector = false;
    };
    const auto countsAtTheBlockWriteAndAddsThen = [](Variant& v) {
        v.setUpCount = Variant::SetUpCount::AtBlockWrite;
        v.historyEntryAt = Variant::HistoryEntryAt::BlockWrite;
    };
    const Case cases[] = {
        {"never counts, adds nothing to its history, holds no recording", neverCountsNorAdds, true, 0, "SAME", ""},
        {"never counts, adds nothing to its history, holds no recording, its commit lost every time",
         neverCountsNorAdds, true, 3, "RESIDUAL", "the set-up could not be confirmed"},
        {"never counts, adds nothing to its history, holds no recording, its commit lost once", neverCountsNorAdds,
         true, 1, "SAME", ""},
        {"counts at the block write and adds its entry then, its commit lost every time",
         countsAtTheBlockWriteAndAddsThen, true, 3, "RESIDUAL", "the set-up could not be confirmed"},
        {"counts at the commit, holds no recording, its commit lost every time", [](Variant&) {}, true, 3, "LOST",
         "took no commit"},
        {"counts at the commit, holds no recording, its commit lost once", [](Variant&) {}, true, 1, "SAME", ""},
        {"shows its start at once, tells its recording's offsets, never counts", tellsNothingOfItsRecording, false, 0,
         "SAME", ""},
        {"shows its start at once, tells its recording's offsets, never counts, its commit lost every time",
         tellsNothingOfItsRecording, false, 3, "RESIDUAL", "the set-up could not be confirmed"},
        {"shows its start at once, counts at the commit, its commit lost once",
         [](Variant& v) { v.startShownOnceWritten = true; }, false, 1, "SAME", ""},
    };
    test::TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoadDraw road = oneMk4();
        c.variant(road.loggers.front().variant);
        if (c.secondRoad)
            road.later.push_back({std::nullopt});
        RoadFaults faults;
        faults.loggers.resize(1);
        faults.batteryJitter.resize(1, 0);
        faults.loggers[0].commitsLost = c.commitsLost;
        // One sequence at a time: the roads of a sequence keep the machine they run on.
        RoadRecordings recordings;
        const auto lastRoad = [&](const char* name, const RoadFaults* onIt) {
            RoadSequence sequence(road, folder.path() / name, false, &recordings);
            if (c.secondRoad)
                sequence.next(nullptr);
            return sequence.next(onIt);
        };
        const RoadOutcome twinRoad = lastRoad("twin", nullptr);
        const RoadOutcome judged = lastRoad("again", &faults);
        ASSERT_EQ(judged.loggers.size(), 1u);
        EXPECT_EQ(judged.loggers.front().commits.empty(), c.commitsLost == 3) << judged.printed;
        const RoadVerdict verdict = judge(twinRoad, judged);
        ASSERT_EQ(verdict.loggers.size(), 1u);
        std::string said = verdict.loggers.front().why;
        for (const std::string& line : verdict.road)
            said += "\n" + line;
        for (const std::string& line : verdict.refused)
            said += "\n" + line;
        EXPECT_STREQ(nameOf(verdict.verdict), c.verdict) << said << "\n" << judged.printed;
        EXPECT_NE(said.find(c.why), std::string::npos) << said;
        std::filesystem::remove_all(folder.path() / "twin");
        std::filesystem::remove_all(folder.path() / "again");
    }
}

TEST_F(HandMadeRoad, AFileOfNoLoggerIsLost)
{
    RoadOutcome faulty = twin();
    faulty.filesOfNoLogger.push_back({"MK999999 204a 1Jan20 1-00am for 3m", {1, 2, 3}, {}});
    const RoadVerdict verdict = judge(twin(), faulty);
    EXPECT_EQ(verdict.verdict, Verdict::Lost);
    ASSERT_EQ(verdict.road.size(), 1u);
    EXPECT_NE(verdict.road.front().find("of no logger"), std::string::npos) << verdict.road.front();
}

// Seeds of short roads: loggers alone and in docks of two, four and seven, with faults of several
// kinds, ending SAME and SAFE.
constexpr std::uint64_t kFirstSeed = 20;
constexpr std::uint64_t kSeeds = 6;

TEST(LinkSimulationSeeds, ASeedEndsTheSameWayEveryTimeAndInAnyProcess)
{
    const std::vector<SeedResult> here = simulateSeeds(kFirstSeed, kSeeds, 1);
    const std::vector<SeedResult> inWorkers = simulateSeeds(kFirstSeed, kSeeds, 2);
    ASSERT_EQ(here.size(), kSeeds);
    ASSERT_EQ(inWorkers.size(), kSeeds);
    for (std::size_t i = 0; i < kSeeds; ++i) {
        EXPECT_EQ(here[i].seed, kFirstSeed + i);
        EXPECT_EQ(toLine(inWorkers[i]), toLine(here[i]));
    }
    test::TempFolder folder;
    const SeedResult again = resultOf(runSeed(kFirstSeed, folder.path()));
    EXPECT_EQ(toLine(again), toLine(here.front()));
}

// Seeds that once ended LOST or REFUSED: each one now ends SAME or SAFE.
void expectNeitherLostNorRefused(std::initializer_list<std::uint64_t> seeds)
{
    for (const std::uint64_t seed : seeds) {
        SCOPED_TRACE(seed);
        test::TempFolder folder;
        const SeedResult result = resultOf(runSeed(seed, folder.path()));
        EXPECT_NE(result.verdict, Verdict::Lost) << result.lost;
        EXPECT_NE(result.verdict, Verdict::Refused) << result.lost;
    }
}

// Seeds whose set-up commit was lost, or garbled into another command, on a logger that held no
// recording and already held the start it was sent; it was said to be set up.
TEST(LinkSimulationSeeds, ALostCommitTheStartCannotTellIsNeverSaidMade)
{
    expectNeitherLostNorRefused({32684u, 59156u, 118900u, 129137u, 154253u, 182668u});
}

// Seeds whose good battery a few garbled readings called "not connected" in two tests, the
// third test left with too few readings to judge: that verdict stood.
TEST(LinkSimulationSeeds, AVerdictAFewGarbledReadingsMadeNeverStandsOnTooFewReadings)
{
    expectNeitherLostNorRefused({8268u, 32809u, 56699u});
}

// A seed whose dock of eight ended its battery replies late alike, each end with the head of the
// next: a reply that came while the battery test looked at a bad-stopped MK4's line for bytes
// beyond its replies was dropped as one, counted as read, and the replies behind it read a byte
// out of step. The logger was reported through on readings of 0 it never sent.
TEST(LinkSimulationSeeds, AReplyComingAsTheLineIsLookedAtForStrayBytesIsNeverDroppedAsOne)
{
    expectNeitherLostNorRefused({12083u});
}

// Seeds whose dock's hub held up the last byte of every battery reply for longer than the test
// waits, a slow logger among them: its replies were read a byte out of step, and it was judged on
// readings of 0 that were the head of its next reply.
TEST(LinkSimulationSeeds, ARepliesEndHeldUpByTheHubIsNeverReadAsAReading)
{
    expectNeitherLostNorRefused({10906u, 18837u});
}

// Seeds whose battery, not connected, was judged on a test its line left short of readings (late
// reply ends on a dock, a neighbour unplugged) or with four readings garbled far below the others:
// the mean, divided by readings it never gave, came down to that of a loaded battery. In 122890 the
// dock's late reply ends left the test made again 16 readings, and 9 of them were drawn garbled low,
// more than were left: readings of a loaded battery with 6 garbled high, as the program took them.
TEST(LinkSimulationSeeds, ABatteryThatIsNotConnectedIsNeverConnectedOnTheReadingsATestLacks)
{
    expectNeitherLostNorRefused({41895u, 57236u, 61165u, 75913u, 122890u});
}

// A seed whose lone MK4Plus, slow on every command, owed replies of the battery test as its
// download began: its last bytes came between two looks of one round at its line, and the download
// ended without asking for its stream. Its clean twin was never downloaded nor set up.
TEST(LinkSimulationSeeds, ALoggerWhoseLineOwesBytesIsDownloadedOnceTheyHaveCome)
{
    expectNeitherLostNorRefused({587u});
}

// Seeds whose logger, drawn to lose its commit on every send where its clean twin's set-up could not
// be confirmed, still told its recording's offsets on its own road (an earlier road's fault had
// left the recording on it): the commit would have shown there, and it is not lost.
TEST(LinkSimulationSeeds, ACommitIsLostOnEverySendOnlyWhereNothingWouldShowIt)
{
    expectNeitherLostNorRefused({5119u, 8128u});
}

// Seeds whose bad-stopped logger told, by one garble repeated, that it wrote nothing; the look at
// the sector it would write next went unread (a byte of it lost, or its last byte late), and the
// logger was set up as if that sector were erased.
TEST(LinkSimulationSeeds, ALookPastABadStopThatWentUnreadNeverCountsAsAnErasedSector)
{
    expectNeitherLostNorRefused({11706u, 12045u});
}

// Seeds whose downloaded mark was lost on its way, and whose set-up then failed once its block was
// written: on another computer, nothing told that the block no longer described the recording,
// and its download failed on every road there.
TEST(LinkSimulationSeeds, ASetUpBeginsOnlyOnceTheLoggerShowsItsDownloadedMark)
{
    expectNeitherLostNorRefused({14311u, 17162u});
}

// Seeds whose logger carried the downloaded mark where no note of the road's computer named its
// recording: it was neither downloaded again nor set up, and counted REFUSED. Where the road ran on
// another computer, nothing there tells how its recording was made: it is kept on the logger, the
// road says why, and that is SAFE. Where the note of an earlier road on the same computer could not
// be stored, the logger is not marked, and a later road downloads it again as it is. Seeds whose
// MK4Plus, at 10 Hz or 8 bits on the extended layout, went there under a block a failed set-up
// wrote for 40 Hz and 10 bits: the stop sector it told was more than that block's length could
// fill, every reply was refused, and the logger was failed as not connected.
TEST(LinkSimulationSeeds, ARecordingNoNoteHereNamesIsKeptOnItsLoggerAndSaidSo)
{
    struct Case {
        std::uint64_t seed;
        bool kept;
    };
    for (const Case& c : {Case{225, false}, Case{298, false}, Case{63, true}, Case{32208, true}, Case{40838, true},
                          Case{41041, true}}) {
        const std::uint64_t seed = c.seed;
        SCOPED_TRACE(seed);
        test::TempFolder folder;
        const SeedRun run = runSeed(seed, folder.path());
        EXPECT_NE(run.verdict.verdict, Verdict::Lost) << resultOf(run).lost;
        EXPECT_NE(run.verdict.verdict, Verdict::Refused) << resultOf(run).lost;
        bool kept = false;
        for (const RoadRun& road : run.roads) {
            for (std::size_t i = 0; i < road.faulty.loggers.size(); ++i) {
                const LoggerOutcome& logger = road.faulty.loggers[i];
                if (logger.summary != DeviceRoad::kNotDownloadedAgain)
                    continue;
                kept = true;
                EXPECT_TRUE(logger.before.downloadedMark) << logger.serial;
                EXPECT_EQ(logger.after, logger.before) << logger.serial;
                EXPECT_TRUE(logger.files.empty()) << logger.serial;
                EXPECT_EQ(road.verdict.loggers.at(i).verdict, Verdict::Safe) << road.verdict.loggers.at(i).why;
            }
        }
        EXPECT_EQ(kept, c.kept);
    }
}

// Seeds whose MK4, of a firmware that keeps no downloaded mark, had a set-up fail once its block
// was written, and went on to another computer: nothing it tells shows that its block describes
// the next recording. Counted apart, and said so. In 48758 a byte of the block came garbled, and
// the block named no range: the recording was filed as 8 bits at 2 g. In 34977 the road's other
// faults had the program write more bytes before the block than its clean twin did, and the noise
// meant for the range byte fell on the rate byte: the next road filed the recording at 84 Hz and 4 g.
TEST(LinkSimulationSeeds, ABlockASetUpWroteElsewhereOnALoggerWithoutTheMarkIsAResidualOfItsOwn)
{
    for (const std::uint64_t seed : {104u, 490u, 48758u, 34977u}) {
        SCOPED_TRACE(seed);
        test::TempFolder folder;
        const SeedRun run = runSeed(seed, folder.path());
        EXPECT_EQ(run.verdict.verdict, Verdict::Residual) << resultOf(run).lost;
        const bool said = std::any_of(run.verdict.loggers.begin(), run.verdict.loggers.end(), [](const LoggerVerdict& v) {
            return v.verdict == Verdict::Residual &&
                v.why.find("wrote the block it holds on another computer, and its firmware keeps no downloaded mark") !=
                std::string::npos;
        });
        EXPECT_TRUE(said);
    }
}

// Seeds whose MK4's set-up failed once the bytes of its file code came garbled. In 51171 the file
// code it then held had a space inside, and the next road's file, named by it, was taken for no
// logger's. In 1587 it held a ';', which the download log writes as it is: the row of the next
// road's download, on another computer, had two fields more than the log's titles, and was taken
// for no row.
TEST(LinkSimulationSeeds, AFileWhoseCodeHoldsASpaceOrTheLogsSeparatorIsItsLoggers)
{
    expectNeitherLostNorRefused({51171u, 1587u});
}

// A road that crashes, throws or hangs is its own seed's LOST, in any number of processes; the
// run goes on with the other seeds and judges every one of them.
TEST(LinkSimulationSeeds, ARoadThatCrashesThrowsOrHangsIsItsSeedsLost)
{
    const SeedRunner runner = [](std::uint64_t seed, const std::filesystem::path&) {
        if (seed == 2)
            std::abort();
        if (seed == 3)
            throw std::runtime_error("no such logger");
        if (seed == 4)
            for (;;)
                pause();
        SeedResult result;
        result.seed = seed;
        return result;
    };
    for (const unsigned jobs : {1u, 3u}) {
        SCOPED_TRACE(jobs);
        const std::vector<SeedResult> results = simulateSeeds(1, 6, jobs, runner, 1);
        ASSERT_EQ(results.size(), 6u);
        for (std::size_t i = 0; i < results.size(); ++i) {
            EXPECT_EQ(results[i].seed, i + 1);
            EXPECT_EQ(results[i].verdict, i + 1 >= 2 && i + 1 <= 4 ? Verdict::Lost : Verdict::Same) << results[i].lost;
        }
        EXPECT_NE(results[1].lost.find("took its worker process with it: signal 6"), std::string::npos)
            << results[1].lost;
        EXPECT_NE(results[2].lost.find("the road threw: no such logger"), std::string::npos) << results[2].lost;
        EXPECT_NE(results[3].lost.find("no end after 1 s of real time: the road hung"), std::string::npos)
            << results[3].lost;
    }
}

// A replay runs apart for the same reason: what it prints comes through, and a road that does not
// end, or ends its process, is told as the seed's LOST.
TEST(LinkSimulationSeeds, AReplayThatCrashesThrowsOrHangsIsTheSeedsLost)
{
    struct Case {
        const char* name;
        std::function<int(std::ostream&)> body;
        int status;
        const char* said;
    };
    const Case cases[] = {
        {"ends", [](std::ostream& out) { out << "seed 7: SAME\n"; return 0; }, 0, "seed 7: SAME\n"},
        {"crashes", [](std::ostream&) -> int { std::abort(); }, 1,
         "seed 7: LOST: the road took its process with it: signal 6"},
        {"throws", [](std::ostream&) -> int { throw std::runtime_error("no such logger"); }, 1,
         "seed 7: LOST: the road threw: no such logger"},
        {"hangs",
         [](std::ostream&) -> int {
             for (;;)
                 pause();
         },
         1, "seed 7: LOST: the road took its process with it: no end after 1 s of real time: the road hung"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream out;
        EXPECT_EQ(runApart("seed 7", c.body, out, 1), c.status);
        EXPECT_NE(out.str().find(c.said), std::string::npos) << out.str();
    }
}

// --list gives every seed its line, in seed order whatever the number of processes, with the
// class and the fault kinds of that seed, before the counts.
TEST(LinkSimulationSeeds, TheListHasALinePerSeedWithItsClassAndFaultKinds)
{
    constexpr std::uint64_t kListed = 3;
    std::string expected;
    for (std::uint64_t seed = kFirstSeed; seed < kFirstSeed + kListed; ++seed) {
        test::TempFolder folder;
        const SeedResult result = resultOf(runSeed(seed, folder.path()));
        expected += "seed " + std::to_string(seed) + " " + nameOf(result.verdict) + ":";
        for (std::size_t kind = 0; kind < kFaultKinds; ++kind)
            if (result.drawn[kind])
                expected += std::string(" ") + nameOf(static_cast<FaultKind>(kind)) + (result.inPlay[kind] ? "*" : "");
        expected += "\n";
    }
    ASSERT_NE(expected.find(':') + 1, expected.find('\n')) << "every seed draws a fault";
    std::string out, err;
    runProgram({"--seeds", std::to_string(kListed), "--from", std::to_string(kFirstSeed), "--jobs", "2", "--list"},
               out, err);
    EXPECT_EQ(err, "");
    EXPECT_EQ(out.substr(0, expected.size()), expected);
    EXPECT_EQ(out.find("\nseed ", expected.size() - 1), std::string::npos) << out;
    EXPECT_NE(out.find(std::to_string(kListed) + " roads: ", expected.size()), std::string::npos) << out;

    runProgram({"--seeds", "1", "--from", std::to_string(kFirstSeed), "--jobs", "1"}, out, err);
    EXPECT_NE(out.rfind("seed ", 0), 0u) << "a line per seed only with --list: " << out;
    EXPECT_EQ(out.find("\nseed "), std::string::npos) << "a line per seed only with --list: " << out;
    EXPECT_NE(out.find("1 roads: "), std::string::npos) << out;
}

TEST(LinkSimulationSeeds, AResultReadsBackFromItsLine)
{
    SeedResult result;
    result.seed = 123456789012345ull;
    result.verdict = Verdict::Lost;
    result.drawn = {true, false, true, false, false, true, false};
    result.inPlay = {true, false, false, false, false, true, false};
    result.lost = "MK141234 (MK4): reported through; file \"x y\" not the twin's";
    const std::optional<SeedResult> back = fromLine(toLine(result));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(toLine(*back), toLine(result));
    result.verdict = Verdict::Refused;
    const std::optional<SeedResult> refused = fromLine(toLine(result));
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->verdict, Verdict::Refused);
    EXPECT_FALSE(fromLine("12 MAYBE 0000000 0000000").has_value());
    EXPECT_FALSE(fromLine("12 SAME 01").has_value());
}

// A seed draws the same road in every build: here the movement of a recording of three moving
// stretches, pinned as the seed draws it (a build that took the draws in another order would
// still draw a plausible road, only another one, and its seeds would end otherwise).
TEST(LinkSimulationDraws, ASeedDrawsTheSameMovementInEveryBuild)
{
    using emulator::Posture;
    using Kind = emulator::SignalSegment::Kind;
    const emulator::SignalSegment expected[] = {
        {Kind::Move, 98, Posture::LyingBack, 0x1.3fb8c0f9f8aaap-1, 0x1.11d12b048c094p+0, 0x1.7831defd8af94p-5},
        {Kind::Move, 57, Posture::LyingSide, 0x1.90dab49210768p-2, 0x1.7aace54a7408ep-1, 0x1.4cf089eae51efp-5},
        {Kind::Move, 208, Posture::Standing, 0x1.0d7553c9a7328p-2, 0x1.06c3cad50a6eap+1, 0x1.57dad4dd25559p-7},
    };
    const RoadDraw road = drawRoad(11);
    ASSERT_FALSE(road.loggers.empty());
    ASSERT_EQ(road.loggers.front().kind, RecordingKind::Moving);
    const auto& segments = road.loggers.front().spec.script.segments();
    ASSERT_EQ(segments.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(segments[i].kind, expected[i].kind);
        EXPECT_EQ(segments[i].seconds, expected[i].seconds);
        EXPECT_EQ(segments[i].posture, expected[i].posture);
        EXPECT_EQ(segments[i].amplitudeG, expected[i].amplitudeG);
        EXPECT_EQ(segments[i].frequencyHz, expected[i].frequencyHz);
        EXPECT_EQ(segments[i].noiseG, expected[i].noiseG);
    }
}

// The ways a logger's protocol leaves it are drawn in every family, several on one logger now and
// then: memories that end at their stop sector (sending nothing past it, or wrapping), of every
// size a recording takes, and memories a recording filled (stopped for a full memory); a set-up's
// history entry added at the block write or the start-block write; a start shown as soon as it is
// written; and a logger still recording as it is plugged in on a later road.
TEST(LinkSimulationDraws, EveryBehaviourIsDrawnInEveryFamilyAndSomeTogether)
{
    using Variant = emulator::LoggerVariant;
    constexpr std::uint64_t kRoads = 2000;
    enum Shape { EndsAtStop, Wraps, Filled, EntryAtBlock, EntryAtStartBlock, StartShown, Shapes };
    std::map<std::pair<emulator::LoggerFamily, int>, int> drawn;
    int together = 0, recordingLater = 0;
    for (std::uint64_t seed = 1; seed <= kRoads; ++seed) {
        const RoadDraw road = drawRoad(seed);
        for (const LoggerDraw& logger : road.loggers) {
            const Variant& v = logger.variant;
            const auto count = [&](Shape shape) { ++drawn[{logger.family, shape}]; };
            if (logger.memoryEndsAtStop) {
                count(v.pastTheEnd == Variant::PastTheEnd::NothingSent ? EndsAtStop : Wraps);
                EXPECT_FALSE(v.memorySectors) << "seed " << seed;
            }
            if (logger.memoryEndsAtStop && logger.spec.stopReason == 0 && logger.spec.programmedSeconds) {
                count(Filled);
                EXPECT_FALSE(logger.spec.badStop) << "seed " << seed;
                EXPECT_GT(*logger.spec.programmedSeconds, logger.seconds) << "seed " << seed;
            }
            if (v.setUpAddsHistoryEntry && v.historyEntryAt == Variant::HistoryEntryAt::BlockWrite)
                count(EntryAtBlock);
            if (v.setUpAddsHistoryEntry && v.historyEntryAt == Variant::HistoryEntryAt::StartBlockWrite)
                count(EntryAtStartBlock);
            if (v.startShownOnceWritten)
                count(StartShown);
            const int behaviours = (v.setUpCount != Variant::SetUpCount::AtCommit) + !v.setUpErasesMemory +
                (v.memorySectors || logger.memoryEndsAtStop) + !v.replyTimes.empty() + logger.recording +
                !v.setUpAddsHistoryEntry + !v.setUpClearsLastSector + (v.historyEntryAt != Variant::HistoryEntryAt::Commit) +
                v.startShownOnceWritten;
            together += behaviours >= 2 ? 1 : 0;
        }
        for (const auto& recordings : road.later)
            for (const auto& later : recordings)
                recordingLater += later && later->recording ? 1 : 0;
    }
    for (const auto family : {emulator::LoggerFamily::Micro, emulator::LoggerFamily::MK4, emulator::LoggerFamily::MK4Plus}) {
        for (int shape = 0; shape < Shapes; ++shape)
            EXPECT_GE((drawn[{family, shape}]), 5) << emulator::familyTraits(family).name << ", shape " << shape;
    }
    EXPECT_GE(together, static_cast<int>(kRoads) / 20) << "two behaviours on one logger are hardly drawn";
    EXPECT_GE(recordingLater, static_cast<int>(kRoads) / 50) << "a logger recording on a later road is hardly drawn";
}

// A road run clean and again with faults on one of its loggers, in `folder`, and the faulty one
// judged against its twin: its verdict, and why, with what the faulty road printed.
struct JudgedBesideTwin {
    Verdict verdict;
    std::string why;
};

// The road of seed `seed`, its logger `logger` changed by `change` where given, judged beside its
// twin with `fault` on that logger; none where the road has no such logger.
std::optional<JudgedBesideTwin> judgeBesideTwin(std::uint64_t seed, std::size_t logger,
                                                const std::filesystem::path& folder,
                                                const std::function<void(emulator::LoggerFaults&)>& fault,
                                                const std::function<void(LoggerDraw&)>& change = {})
{
    RoadDraw road = drawRoad(seed);
    if (logger >= road.loggers.size()) {
        ADD_FAILURE() << "the road of seed " << seed << " has " << road.loggers.size() << " loggers";
        return std::nullopt;
    }
    if (change)
        change(road.loggers[logger]);
    RoadRecordings recordings;
    const RoadOutcome twin = runRoad(road, nullptr, folder / "twin", false, nullptr, &recordings);
    RoadFaults faults;
    faults.loggers.resize(road.loggers.size());
    faults.batteryJitter.resize(road.loggers.size(), 0);
    fault(faults.loggers[logger]);
    const RoadOutcome faulty = runRoad(road, &faults, folder / "faulty", false, nullptr, &recordings);
    const RoadVerdict verdict = judge(twin, faulty);
    std::string why;
    for (const auto& judged : verdict.loggers)
        why += judged.why + "\n";
    std::filesystem::remove_all(folder / "twin");
    std::filesystem::remove_all(folder / "faulty");
    return JudgedBesideTwin{verdict.verdict, why + faulty.printed};
}

// Roads of the simulation with a logger whose every reply ends late and stale bytes that come
// among its replies: a stale byte like a reply's last makes that reply whole early, and the
// replies after it are shifted alike from then on. Each road ends as its twin's, or safe.
TEST(LinkSimulationRoads, StaleBytesBesideRepliesThatEndLateNeverBecomeAValue)
{
    using std::chrono::milliseconds;
    struct Case {
        const char* name;
        std::uint64_t road;  // the seed whose road is run
        std::size_t logger;
        milliseconds lastByteLate;
        emulator::LoggerFaults::NoiseAfterRequest stale;
        bool parameterWritesIgnored;
    };
    const Case cases[] = {
        {"a bad-stopped MK4: one byte in the recording information", 21932, 0, milliseconds(737),
         {'g', 3, milliseconds(3532), {0xC3}}, true},
        {"an MK4Plus of a dock of three: three bytes in stage 4", 146199, 2, milliseconds(3802),
         {'l', 2, milliseconds(10890), {0xF5, 0x6B, 0x4E}}, false},
        // Taken as they come, the accelerations leave two bytes over behind the last of them.
        {"an MK4: three bytes among the accelerations", 169636, 0, milliseconds(1826),
         {'z', 1, milliseconds(16516), {0x86, 0xE3, 0x6F}}, false},
        // The byte makes the first accelerations whole early; every reply behind them is shifted
        // alike, and the setup history's first two replies in a run agree.
        {"a Micro: a byte like the accelerations' last before the setup history", 2226, 0, milliseconds(3010),
         {'l', 1, milliseconds(1378), {}, true}, false},
    };
    test::TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto judged = judgeBesideTwin(c.road, c.logger, folder.path(), [&c](emulator::LoggerFaults& f) {
            f.lastByteDelay = c.lastByteLate;
            f.noiseAfterRequests.push_back(c.stale);
            f.parameterWritesIgnored = c.parameterWritesIgnored;
        });
        ASSERT_TRUE(judged);
        EXPECT_NE(judged->verdict, Verdict::Lost) << judged->why;
    }
}

// A stale byte that comes among the last commands of the connection, to a logger whose every
// reply ends late: a reply taken as it came has a byte over behind it by the end of its command.
// The logger is then in doubt, and its next replies are taken only when confirmed on a quiet
// line, which brings the line back into step. Left out of step, every battery reply of the test
// after the connection is read as the end of one and the head of the next (a reading of 0 each),
// and the download finds a byte too many in its stream and fails: the logger, whose recording is
// whole, is not brought through. Each road ends as its twin's, whatever the logger's battery.
TEST(LinkSimulationRoads, AByteOverAtACommandsEndLeavesTheLineInStepForTheBatteryTestAndDownload)
{
    using std::chrono::milliseconds;
    struct Case {
        const char* name;
        std::uint64_t road;  // the seed whose road is run
        std::size_t logger;
        std::uint32_t request;  // of the set-time command, after which the byte comes
        BatteryHealth health;
        std::uint8_t battery, wander;
    };
    const Case cases[] = {
        {"a bad-stopped MK4 alone", 21932, 0, 2, BatteryHealth::Good, 190, 0},
        {"a bad-stopped MK4 alone, its battery not connected", 21932, 0, 2, BatteryHealth::NotConnected, 190, 8},
        {"a bad-stopped MK4 alone, its battery low", 21932, 0, 2, BatteryHealth::Low, 150, 0},
        {"the first MK4Plus of a dock of three", 146199, 0, 1, BatteryHealth::Good, 190, 0},
        {"the second MK4Plus of a dock of three, its battery not connected", 146199, 1, 1,
         BatteryHealth::NotConnected, 190, 8},
    };
    test::TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto judged = judgeBesideTwin(
            c.road, c.logger, folder.path(),
            [&c](emulator::LoggerFaults& f) {
                f.lastByteDelay = milliseconds(900);
                f.noiseAfterRequests.push_back({'t', c.request, milliseconds(400), {0x3C}});
            },
            [&c](LoggerDraw& logger) {
                logger.health = c.health;
                logger.battery = c.battery;
                logger.batteryWander = c.wander;
            });
        ASSERT_TRUE(judged);
        EXPECT_EQ(judged->verdict, Verdict::Same) << judged->why;
    }
}

// The acknowledgement of the clock command is cut, and stale bytes come while it is waited for:
// the first of them is not the logger's answer, and a logger that gave up waiting for the time
// bytes reads the time bytes sent on it as commands (one of them may write its identity). A byte
// behind the one-byte acknowledgement shows it was not the logger's alone; the clock is set on
// another try. Each road ends as its twin's, or safe.
TEST(LinkSimulationRoads, StaleBytesWhileTheClockCommandWaitsAreNeverItsAcknowledgement)
{
    using std::chrono::milliseconds;
    struct Case {
        const char* name;
        std::uint64_t road;  // the seed whose road is run
        std::size_t logger;
        emulator::LoggerFaults::NoiseAfterRequest stale;
    };
    const Case cases[] = {
        {"an MK4 of a dock of two: two bytes after the first time read", 55956, 0,
         {'x', 1, milliseconds(10400), {0x34, 0xE5}}},
        {"the other MK4 of that dock", 55956, 1, {'x', 1, milliseconds(10400), {0x34, 0xE5}}},
    };
    test::TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto judged = judgeBesideTwin(c.road, c.logger, folder.path(), [&c](emulator::LoggerFaults& f) {
            f.cutReplyOnce = emulator::LoggerFaults::CutReply{'t', 0};
            f.noiseAfterRequests.push_back(c.stale);
        });
        ASSERT_TRUE(judged);
        EXPECT_NE(judged->verdict, Verdict::Lost) << judged->why;
        EXPECT_NE(judged->verdict, Verdict::Refused) << judged->why;
    }
}

// Two reads that each lose a byte in the last sectors, the later of them a sector's first, and
// gain the same one at the very end, and a whole third: from that sector on the two reads are
// alike, a byte early, and agree on sectors the logger never wrote so. The recording moves to its
// end: those sectors hold a flash or so each, its LED-flash count follows the last counter before
// them, and only their own counters tell. Each road keeps the logger's recording or leaves it on
// the logger.
TEST(LinkSimulationRoads, ReadsSlippedAlikeAtTheEndNeverKeepSectorsOtherThanTheLoggers)
{
    using Slip = emulator::LoggerFaults::StreamSlip;
    struct Case {
        std::uint32_t earlierBack, earlierAt;  // sectors before the last, byte in the sector
        std::uint32_t laterBack;               // its first byte lost
        std::uint8_t gained;
        bool earlierFirst;                     // the earlier loss on the first read
    };
    const Case cases[] = {
        {3, 10, 2, 0x00, true}, {3, 40, 1, 0xFF, false}, {2, 128, 1, 0x5A, true}, {2, 250, 0, 0x00, false},
        {1, 253, 0, 0x12, true}, {3, 252, 0, 0xFF, true}, {2, 0, 1, 0x80, false}, {3, 60, 2, 0x01, false},
    };
    test::TempFolder folder;
    RoadRecordings recordings;
    RoadDraw drawn = oneMk4();
    emulator::SignalScript& script = drawn.loggers.front().spec.script;
    script = {};
    script.still(120, emulator::Posture::LyingBack).move(60, emulator::Posture::Standing);
    const RoadOutcome twin = runRoad(drawn, nullptr, folder.path() / "twin", false, nullptr, &recordings);
    const std::uint32_t last = twin.loggers.front().sectors - 1;
    ASSERT_GE(last, 4u);
    const emulator::RecordingMemory& memory = *twin.loggers.front().memory;
    ASSERT_LE(memory.sensors(last).ledFlashCounter - memory.sensors(last - 4).ledFlashCounter, 6u);
    int road = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(++road);
        RoadFaults faults;
        faults.loggers.resize(1);
        faults.batteryJitter.resize(1, 0);
        emulator::LoggerFaults::StreamFaults first, second;
        const Slip earlier{last - c.earlierBack, c.earlierAt, last, 255, c.gained};
        const Slip later{last - c.laterBack, 0, last, 255, c.gained};
        first.slip = c.earlierFirst ? earlier : later;
        second.slip = c.earlierFirst ? later : earlier;
        faults.loggers[0].streamFaults = {first, second, emulator::LoggerFaults::StreamFaults{}};
        const RoadOutcome faulty =
            runRoad(drawn, &faults, folder.path() / ("road" + std::to_string(road)), false, nullptr, &recordings);
        const RoadVerdict verdict = judge(twin, faulty);
        ASSERT_EQ(verdict.loggers.size(), 1u);
        EXPECT_NE(verdict.verdict, Verdict::Lost) << verdict.loggers.front().why << "\n" << faulty.printed;
    }
}

// The draws leave out what no rule without a checksum can see, on many roads, and draw every kind.
TEST(LinkSimulationFaults, DrawsLeaveOutWhatNoRuleCanSee)
{
    constexpr std::uint64_t kRoads = 400;
    // A recording of 300-odd sectors of movement, for the slips to fall in.
    emulator::SignalScript script;
    script.move(1300, emulator::Posture::Standing);
    emulator::SignalFormat format;
    const auto memory = std::make_shared<const emulator::RecordingMemory>(
        emulator::GeneratedSignal(script, 5, format), emulator::SectorFormat{});
    // Past its stop sector a logger streams erased sectors, or on every other road those of an
    // older recording that lay still for hours before it moved: its counters there run far ahead
    // of the recording's own.
    const emulator::RecordingMemory::Sector erased = [] {
        emulator::RecordingMemory::Sector sector;
        sector.fill(emulator::protocol::kErased);
        return sector;
    }();
    emulator::SignalScript olderScript;
    olderScript.still(6 * 3600, emulator::Posture::Sitting).move(1800, emulator::Posture::Standing);
    const emulator::RecordingMemory older(emulator::GeneratedSignal(olderScript, 7, format), emulator::SectorFormat{});
    std::vector<emulator::RecordingMemory::Sector> pastInOlder, pastErased(kSectorsPastTheStopKept, erased);
    for (std::uint32_t n = 0; n < kSectorsPastTheStopKept; ++n)
        pastInOlder.push_back(older.sector(memory->sectorCount() + n));
    ASSERT_GT(older.sectorCount(), memory->sectorCount() + kSectorsPastTheStopKept);
    int toldLongIntoErased = 0;
    int toldShortOrNone = 0;  // bad-stopped loggers drawn with their stop told short or none twice
    int lostEveryTime = 0;    // loggers drawn with their commit lost on every send
    int lostOnce = 0;
    int notes = 0;            // roads drawn with a note that cannot be stored
    std::array<bool, kFaultKinds> drawnKinds{};
    int likeALastByte = 0;  // roads drawn with a byte like a reply's last behind that reply's head
    int slowDocks = 0;      // loggers drawn with battery replies late alike on every logger of a dock
    int amongSamples = 0;   // roads drawn with a read that slips among one sector's samples
    int slowBehindAHub = 0;  // loggers drawn slow to answer behind a dock's hub
    // Loggers drawn slow to answer, with a battery the connection cannot read, beside a neighbour
    // pulled out during the battery test.
    int slowBesidePulledOut = 0;
    // The late ones of a run's delays: a run may start at another request on each logger.
    const auto lateOnes = [](const std::vector<platform::Clock::duration>& delays) {
        std::vector<platform::Clock::duration> late;
        std::copy_if(delays.begin(), delays.end(), std::back_inserter(late),
                     [](auto d) { return d > std::chrono::seconds(0); });
        return late;
    };
    for (std::uint64_t seed = 1; seed <= kRoads; ++seed) {
        const RoadDraw road = drawRoad(seed);
        ASSERT_GE(road.loggers.size(), 1u);
        ASSERT_LE(road.loggers.size(), 8u);
        // A clean road that took every command many times, streamed its recording, was written
        // many bytes, uploaded and made every driver call: a fault may fall anywhere.
        RoadOutcome twin;
        for (std::size_t i = 0; i < road.loggers.size(); ++i) {
            LoggerOutcome& logger = twin.loggers.emplace_back();
            logger.requests.fill(10);
            logger.requests['r'] = 22;
            logger.batteryRequestsBeforeTheTest = 2;
            logger.memory = memory;
            logger.sectors = memory->sectorCount();
            logger.streams = 1;
            logger.hostBytes = 120;
            logger.uploads = 1;
            logger.pastTheStop = seed % 2 == 0 ? pastInOlder : pastErased;
            // Set up from the recording it held, on every fifth road where nothing it read back
            // could confirm the set-up; bad-stopped on every third.
            logger.before.holdsRecording = true;
            logger.commits = {100};
            logger.host.emplace();
            logger.host->programmingState = PROG_STATE_SUCCESS;
            logger.host->setUpUnconfirmed = seed % 5 == 0;
            logger.badStopped = seed % 3 == 0;
        }
        twin.calls.fill(100);
        twin.stage0Calls.fill(5);
        twin.writesBeforeTheBatteryTest = 30;
        twin.writesToTheBatteryTestEnd = 90;
        const FaultDraw draw = drawFaults(seed, road, twin);
        ASSERT_FALSE(draw.drawn.empty()) << seed;
        for (const DrawnFault& fault : draw.drawn)
            drawnKinds[static_cast<std::size_t>(fault.kind)] = true;
        const bool noteDrawn = std::any_of(draw.drawn.begin(), draw.drawn.end(),
                                           [](const DrawnFault& f) { return f.kind == FaultKind::Note; });
        EXPECT_EQ(draw.faults.noteUnwritable, noteDrawn) << "seed " << seed;
        notes += noteDrawn ? 1 : 0;
        // A road runs on another computer only after the first, each on a computer of its own, and
        // another program's notes fall among the writes of the road.
        EXPECT_EQ(draw.faults.computer, 0u) << "seed " << seed;
        const FaultDraw later = drawFaults(seed, road, twin, 1);
        for (const DrawnFault& fault : later.drawn)
            drawnKinds[static_cast<std::size_t>(fault.kind)] = true;
        const bool elsewhere = std::any_of(later.drawn.begin(), later.drawn.end(),
                                           [](const DrawnFault& f) { return f.kind == FaultKind::Elsewhere; });
        EXPECT_EQ(later.faults.computer, elsewhere ? 1u : 0u) << "seed " << seed;
        for (const auto& [call, nth] : later.faults.otherProgramNotes) {
            EXPECT_EQ(call, ftdi::emu::DriverCall::Write) << "seed " << seed;
            EXPECT_GT(static_cast<std::uint64_t>(nth), twin.writesToTheBatteryTestEnd) << "seed " << seed;
            EXPECT_LE(static_cast<std::uint64_t>(nth), twin.calls[static_cast<std::size_t>(ftdi::emu::DriverCall::Write)])
                << "seed " << seed;
        }
        bool drawnLikeALastByte = false;
        for (const emulator::LoggerFaults& faults : draw.faults.loggers) {
            // A stop told long into sectors that go on from the recording's own nowhere as its
            // samples would is a residual; into erased sectors it is drawn.
            if (faults.reportedStopSector && *faults.reportedStopSector >= memory->sectorCount()) {
                EXPECT_EQ(seed % 2, 1u) << "a stop told long into an older recording, seed " << seed;
                ++toldLongIntoErased;
            }
            for (const auto& noise : faults.noiseAfterRequests) {
                if (!noise.likeLastReplyByte)
                    continue;
                drawnLikeALastByte = true;
                // Only a reply that ends late is whole early with the byte: it comes before the
                // reply's own last byte does.
                EXPECT_LT(noise.delay, faults.lastByteDelay) << "seed " << seed;
                EXPECT_LE(noise.bytes.size(), 2u) << "seed " << seed;
            }
            // A logger slow to answer answers within the command's time limit, behind a hub that
            // holds up every line of a full dock; or, with no fault of its own, it is a logger of a
            // full dock whose battery the connection cannot read, beside a neighbour pulled out
            // during the battery test.
            const std::size_t logger = static_cast<std::size_t>(&faults - draw.faults.loggers.data());
            for (const auto& [command, replyTime] : faults.replyTimes) {
                EXPECT_EQ(command, emulator::protocol::kReadBattery) << "seed " << seed;
                EXPECT_LT(replyTime, BatteryTest::kReplyTimeLimit) << "seed " << seed;
                if (faults.lateLastBytes || !draw.faults.unplug) {
                    ++slowBehindAHub;
                    EXPECT_GE(road.loggers.size(), 7u) << "seed " << seed;
                    EXPECT_TRUE(faults.lateLastBytes) << "slow without the hub's late ends, seed " << seed;
                    continue;
                }
                ++slowBesidePulledOut;
                EXPECT_GE(road.loggers.size(), 6u) << "seed " << seed;
                EXPECT_EQ(road.loggers[logger].health, BatteryHealth::NotConnected) << "seed " << seed;
                const Unplug& pulled = *draw.faults.unplug;
                EXPECT_NE(pulled.logger, logger) << "seed " << seed;
                EXPECT_EQ(pulled.call, ftdi::emu::DriverCall::Write) << "seed " << seed;
                EXPECT_GT(static_cast<std::uint64_t>(pulled.nth), twin.writesBeforeTheBatteryTest) << "seed " << seed;
                EXPECT_LT(static_cast<std::uint64_t>(pulled.nth), twin.writesToTheBatteryTestEnd) << "seed " << seed;
                EXPECT_TRUE(std::none_of(draw.drawn.begin(), draw.drawn.end(),
                                         [logger](const DrawnFault& f) {
                                             return f.kind != FaultKind::Many && f.logger == logger;
                                         }))
                    << "the slow logger has a fault of its own, seed " << seed;
            }
            // Of a command's late last bytes, one at most comes later than the shortest time
            // limit: a second, later than the guard behind a reply in doubt, is a residual. Only
            // the battery test's, late alike on every logger of a dock (its run may start at
            // another request on each), come later than its time-out several times, each within
            // the guard behind the reply read after it.
            if (faults.lateLastBytes) {
                const auto& late = *faults.lateLastBytes;
                const auto& delays = late.delays;
                if (std::count_if(delays.begin(), delays.end(), [](auto d) { return d > std::chrono::seconds(6); }) > 1) {
                    ++slowDocks;
                    EXPECT_EQ(late.command, emulator::protocol::kReadBattery) << "seed " << seed;
                    EXPECT_GE(road.loggers.size(), 4u) << "late past a time limit on a logger alone, seed " << seed;
                    for (const auto delay : delays)
                        EXPECT_TRUE(delay == std::chrono::seconds(0)
                                    || (delay > BatteryTest::kReplyTimeOut
                                        && delay <= BatteryTest::kReplyTimeOut + BatteryTest::kDoubtGuard))
                            << "seed " << seed;
                    for (const emulator::LoggerFaults& other : draw.faults.loggers)
                        EXPECT_TRUE(other.lateLastBytes && lateOnes(other.lateLastBytes->delays) == lateOnes(delays))
                            << "late past a time limit on one logger of a dock alone, seed " << seed;
                }
            }
            // A bad-stopped logger's stop-sector replies garbled alike twice in a row, byte by byte
            // of the reply: the stop they tell is short of its recording, or none, which the memory
            // written past it gives away.
            const auto toldAgain = [](const emulator::LoggerFaults::GarbleReply& g) {
                return g.command == emulator::protocol::kReadStopSectorBadStop && g.sequence.empty() && g.replies == 2;
            };
            std::uint32_t told = memory->sectorCount();
            std::optional<int> toldFrom;
            for (const auto& garble : faults.garbleReplies) {
                if (!toldAgain(garble))
                    continue;
                EXPECT_TRUE(twin.loggers[logger].badStopped) << "a stop told alike twice by a logger that told one, seed "
                                                             << seed;
                EXPECT_TRUE(!toldFrom || *toldFrom == garble.skip) << "told alike from two requests, seed " << seed;
                toldFrom = garble.skip;
                told = (told & ~(0xFFu << (8 * garble.at))) | std::uint32_t{garble.value} << (8 * garble.at);
            }
            if (toldFrom) {
                ++toldShortOrNone;
                EXPECT_TRUE(told < memory->sectorCount() || told == 0xFFFFFF) << "told " << told << ", seed " << seed;
            }
            for (const auto& garble : faults.garbleReplies) {
                const auto& s = garble.sequence;
                for (std::size_t i = 1; i < s.size(); ++i)
                    EXPECT_FALSE(s[i] && s[i] == s[i - 1]) << "the same garble twice in a row, seed " << seed;
                for (const auto& other : faults.garbleReplies) {
                    if (&other == &garble || other.command != garble.command || (toldAgain(garble) && toldAgain(other)))
                        continue;
                    const auto end = garble.skip + std::max(static_cast<int>(s.size()), garble.replies);
                    const auto otherEnd = other.skip + std::max(static_cast<int>(other.sequence.size()), other.replies);
                    EXPECT_TRUE(end < other.skip || otherEnd < garble.skip)
                        << "two garbles of one command side by side, seed " << seed;
                }
            }
            // A commit is lost on every send only where nothing the logger shows tells a commit (its
            // clean road could not confirm its set-up); elsewhere once at most.
            if (twin.loggers[logger].host->setUpUnconfirmed)
                lostEveryTime += faults.commitsLost == 3 ? 1 : 0;
            else
                EXPECT_LE(faults.commitsLost, 1) << "a commit lost again where the logger shows it, seed " << seed;
            lostOnce += faults.commitsLost == 1 ? 1 : 0;
            // A slip among one sector's samples moves no counter: a first read that holds together
            // is kept, so such a slip comes only on a read after reads that slip.
            const auto amongOneSectorsSamples = [](const emulator::LoggerFaults::StreamSlip& slip) {
                constexpr std::size_t kFirstCounterByte = 252;
                return slip.lostIn == slip.gainedIn && std::max(slip.lostAt, slip.gainedAt) < kFirstCounterByte;
            };
            for (const auto& slip : faults.streamSlips)
                EXPECT_FALSE(amongOneSectorsSamples(slip)) << "a slip among samples of the first read, seed " << seed;
            for (std::size_t n = 0; n < faults.streamFaults.size(); ++n) {
                const auto& read = faults.streamFaults[n];
                if (!read.slip || !amongOneSectorsSamples(*read.slip))
                    continue;
                ++amongSamples;
                EXPECT_GT(n, 0u) << "a first read that slips among samples, seed " << seed;
                for (std::size_t before = 0; before < n; ++before) {
                    const auto& earlier = faults.streamFaults[before].slip;
                    EXPECT_TRUE(earlier && !amongOneSectorsSamples(*earlier))
                        << "a read among samples after one that does not slip, seed " << seed;
                }
            }
            std::vector<emulator::LoggerFaults::StreamSlip> slips(faults.streamSlips.begin(), faults.streamSlips.end());
            for (const auto& read : faults.streamFaults)
                if (read.slip)
                    slips.push_back(*read.slip);
            for (std::size_t a = 0; a < slips.size(); ++a) {
                for (std::size_t b = a + 1; b < slips.size(); ++b) {
                    EXPECT_FALSE(slips[a].lostIn == slips[b].lostIn && slips[a].lostAt == slips[b].lostAt &&
                                 slips[a].gainedIn == slips[b].gainedIn && slips[a].gainedAt == slips[b].gainedAt &&
                                 slips[a].value == slips[b].value)
                        << "the same slip on two reads, seed " << seed;
                }
            }
        }
        likeALastByte += drawnLikeALastByte ? 1 : 0;
    }
    for (std::size_t kind = 0; kind < kFaultKinds; ++kind)
        EXPECT_TRUE(drawnKinds[kind]) << nameOf(static_cast<FaultKind>(kind)) << " is never drawn";
    // A shape the guards behind late replies need: drawn on a few roads in a hundred, not on
    // one in tens of thousands.
    EXPECT_GE(likeALastByte, static_cast<int>(kRoads) / 100) << "a byte like a reply's last is hardly drawn";
    // The shape the comparison of a second or third read with those before it needs: drawn on
    // nearly one road in a hundred (fewer since a full dock's roads are often held up by its hub).
    EXPECT_GE(amongSamples, static_cast<int>(kRoads) / 200) << "a later read that slips among samples is hardly drawn";
    EXPECT_GT(toldLongIntoErased, 0) << "a stop told long into erased sectors is never drawn";
    // What the stop told again needs: a bad-stopped logger's stop told short or none twice alike.
    EXPECT_GT(toldShortOrNone, 0) << "a bad stop told short or none alike twice is never drawn";
    // What a commit told only by what the commit alone changes needs.
    EXPECT_GT(lostEveryTime, 0) << "a commit lost on every send is never drawn";
    EXPECT_GT(lostOnce, 0) << "a commit lost once is never drawn";
    EXPECT_GT(notes, 0) << "a note that cannot be stored is never drawn";
    // What the guard that keeps the bytes given up on needs: every line of a dock late alike.
    EXPECT_GT(slowDocks, 0) << "battery replies late alike on every logger of a dock are never drawn";
    // What the guard behind a reading held after a reply was given up on needs: slow loggers whose
    // questions wait behind a late end, in a dock that keeps the test going.
    EXPECT_GT(slowBehindAHub, 0) << "loggers slow behind a dock's hub are never drawn";
    // What the test after the connection made again needs: a logger that owes replies when the
    // first test is cut short, and whose battery it left unread.
    EXPECT_GT(slowBesidePulledOut, 0) << "a slow logger beside a neighbour pulled out in the test is never drawn";
}

}  // namespace
}  // namespace kiv::tools::sim
