// Scripted byte exchanges with an emulated logger: each command of each family against the
// reply layout the host reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "emulation/emulator/LoggerEmulator.h"
#include "emulation/emulator/LoggerEmulator_LapTAC.h"
#include "emulation/emulator/LoggerEmulator_ROQ.h"
#include "emulation/emulator/RecordingSpec.h"
#include "tests/emulation/emulator/EmulatorHost.h"

namespace kiv::emulator {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// Serial head 1, number 0x1234: digits 1, 1, 2, 3, 4, sent as F1, F1, F2, F3, F4.
constexpr std::uint16_t SerialLow = 0x1234;

struct Host : test::EmulatorHost {
    explicit Host(LoggerFamily family) : EmulatorHost(family, SerialLow) {}
    void advance(platform::Clock::duration d)
    {
        link.time += d;
        logger->onHostPoll();
    }
};

Bytes withFill(Bytes head, std::size_t size, std::uint8_t fill = 0xFF)
{
    head.resize(size, fill);
    return head;
}

struct CommandCase {
    const char* name;
    LoggerFamily family;
    std::string request;
    Bytes reply;
};

// The expected parameter blocks are the host's worked examples for the default settings.
const CommandCase kCommandCases[] = {
    {"Micro_Compatibility", LoggerFamily::Micro, "v", {0xC4, 15, 0x01}},
    {"MK4_Compatibility", LoggerFamily::MK4, "v", {0x72, 16, 0x02}},
    {"MK4Plus_Compatibility", LoggerFamily::MK4Plus, "v", {0xC0, 18, 0x03}},
    {"Micro_Serial", LoggerFamily::Micro, "n", {0xF1, 0xF2, 0xF3, 0xF4, 0x00, 0xF1}},
    {"MK4Plus_Serial", LoggerFamily::MK4Plus, "n", {0xF1, 0xF2, 0xF3, 0xF4, 0x00, 0xF1}},
    {"MK4_Battery", LoggerFamily::MK4, "r", {0x00, 190}},
    {"Micro_Accelerations", LoggerFamily::Micro, "l", {0xFF, 128, 128, 192, 0, 0, 0, 0, 0, 0}},
    // At +/-4 g one g is 32 of the 256 codes.
    {"MK4_Accelerations", LoggerFamily::MK4, "l", {0xFF, 128, 128, 160, 0, 0, 0, 0, 0, 0}},
    {"Micro_Parameters", LoggerFamily::Micro, "g",
     withFill({0xF1, 0xF2, 0xF3, 0xF4, 0xF7, 0xF1, 0x9D, 0xF9, 0x14, 0x07, 0x82, 0x01, 0x00, 0x79,
               0x00, 0x00},
              32)},
    {"MK4_Parameters", LoggerFamily::MK4, "g",
     withFill({0xF1, 0xF2, 0xF3, 0xF4, 0xF4, 0xF1, 0x9D, 0xF9, 0x14, 0x04, 0x82, 0x01, 0x81, 0x7B,
               0x00, 0x00},
              32)},
    {"MK4Plus_Parameters", LoggerFamily::MK4Plus, "g",
     withFill({0xF1, 0xF2, 0xF3, 0xF4, 0xF9, 0xF1, 0x69, 0xFE, 0x28, 0x04, 0x82, 0x01, 0x81, 0xFB,
               0x00, 0x00},
              32)},
    {"MK4_FileCodeNeverProgrammed", LoggerFamily::MK4, "z", Bytes(8, 0xFF)},
    {"Micro_StopSectorMemoryEmpty", LoggerFamily::Micro, "j", {0xFF, 0xFF, 0xFF}},
    {"MK4_BadStopSectorMemoryEmpty", LoggerFamily::MK4, "i", {0xFF, 0xFF, 0xFF}},
    {"MK4Plus_MagOffsets", LoggerFamily::MK4Plus, "m", {0x00, 0x02, 0xF2, 0x01, 0x12, 0x02}},
    {"Micro_NoMagOffsets", LoggerFamily::Micro, "m", {}},
    {"MK4_NoMagOffsets", LoggerFamily::MK4, "m", {}},
    {"MK4_UnknownByteIgnored", LoggerFamily::MK4, "q", {}},
    {"MK4_DownloadedMarkHasNoReply", LoggerFamily::MK4, "KIVTY", {}},
    {"MK4_BrokenTagFallsBackToCommands", LoggerFamily::MK4, "KIr", {0x00, 190}},
    {"mK3_Compatibility", LoggerFamily::mK3, "v", {0x36, 12, 0x01}},
    {"LapTAC_Compatibility", LoggerFamily::LapTAC, "v", {120, 6, 0x00}},
    // The short-serial model leaves out digit 1.
    {"ROQ_Serial", LoggerFamily::ROQ, "n", {0xF1, 0xF2, 0xF3, 0xF4, 0x00}},
    {"LapTAC_LastPageMemoryEmpty", LoggerFamily::LapTAC, "i", {0xFF, 0xFF, 0xFF}},
    {"LapTAC_ClockAcknowledged", LoggerFamily::LapTAC, "T", {'T'}},
    {"ROQ_UnknownRecording", LoggerFamily::ROQ, std::string("x\0\0", 3), Bytes(32, 0xFF)},
    {"ROQ_SectorOfEmptyMemory", LoggerFamily::ROQ, std::string("s\x05\0", 3), Bytes(256, 0xFF)},
};

class CommandReplyTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandReplyTest, RepliesWithTheLayoutTheHostReads)
{
    const CommandCase& c = GetParam();
    Host host(c.family);
    host.connect();
    EXPECT_EQ(host.send(c.request), c.reply);
}

INSTANTIATE_TEST_SUITE_P(Families, CommandReplyTest, ::testing::ValuesIn(kCommandCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The host reads a fixed number of bytes per command; one byte more or less shifts every
// later reply. Lengths per family for the connection and recording-information sequence.
TEST(LoggerEmulatorSession, ReplyLengthsOfTheConnectionSequence)
{
    struct Length {
        char command;
        std::size_t micro, mk4, mk4Plus;
    };
    const Length lengths[] = {
        {'u', 8, 8, 8},   {'v', 3, 3, 3},     {'r', 2, 2, 2},     {'n', 6, 6, 6},
        {'o', 256, 256, 256}, {'g', 32, 32, 32}, {'z', 8, 8, 8},   {'j', 3, 3, 3},
        {'x', 32, 32, 32}, {'l', 10, 10, 10}, {'i', 3, 3, 3},     {'m', 0, 0, 6},
        {'H', 256, 256, 256}, {'t', 1, 1, 1},
    };
    for (LoggerFamily family : {LoggerFamily::Micro, LoggerFamily::MK4, LoggerFamily::MK4Plus}) {
        Host host(family);
        host.connect();
        for (const Length& l : lengths) {
            const std::size_t expected = family == LoggerFamily::Micro ? l.micro
                                         : family == LoggerFamily::MK4 ? l.mk4
                                                                       : l.mk4Plus;
            EXPECT_EQ(host.send(std::string(1, l.command)).size(), expected)
                << familyTraits(family).name << " " << l.command;
        }
    }
}

TEST(LoggerEmulatorSession, AnswersOnlyTheHandshakeOutsideASession)
{
    Host host(LoggerFamily::MK4);
    EXPECT_TRUE(host.send("v").empty());
    host.connect();
    EXPECT_EQ(host.send("v").size(), 3u);
    EXPECT_TRUE(host.send("dv").empty());
    EXPECT_EQ(host.send("cv"), (Bytes{'a', 0x72, 16, 0x02}));
}

TEST(LoggerEmulatorSession, RecordingLoggerAnswersWithItsSerialRecordAndTakesTheWriteBack)
{
    Host host(LoggerFamily::MK4Plus);
    host.logger->state().activelyRecording = true;
    // Record bytes 0, 2, 3, 4 and 5 carry serial digits 0, 2, 3, 4 and 1, each minus 16.
    EXPECT_EQ(host.send("c"), (Bytes{'K', 0xF1, 0x00, 0xF2, 0xF3, 0xF4, 0xF1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(host.send("v").empty());
    EXPECT_TRUE(host.send(Bytes{'C', 0xF1, 0xF2, 0xF3, 0xF4, 0xF1}).empty());
    ASSERT_TRUE(host.logger->state().serialWriteBack.has_value());
    EXPECT_EQ(*host.logger->state().serialWriteBack, (std::array<std::uint8_t, 5>{0xF1, 0xF2, 0xF3, 0xF4, 0xF1}));
}

TEST(LoggerEmulatorSession, CommandsAtTheDownloadSpeedAreNotUnderstood)
{
    Host host(LoggerFamily::Micro);
    host.connect();
    host.link.baud = protocol::kDownloadBaud;
    EXPECT_TRUE(host.send("v").empty());
}

TEST(LoggerEmulatorSession, AHalfSentCommandIsDroppedAfterAPause)
{
    Host host(LoggerFamily::Micro);
    host.connect();
    EXPECT_TRUE(host.send("wAB").empty());
    host.advance(4s);
    EXPECT_EQ(host.send("r"), (Bytes{0x00, 190}));
    EXPECT_FALSE(host.logger->state().fileCode.has_value());
}

TEST(LoggerEmulatorClock, SetTimeIsAcknowledgedAndCountsOnFromTheWrittenValue)
{
    Host host(LoggerFamily::MK4);
    host.connect();
    EXPECT_EQ(host.send("t"), Bytes{'t'});
    EXPECT_TRUE(host.send(Bytes{0x10, 0x20, 0x30, 0x04}).empty());
    host.advance(7s);
    EXPECT_EQ(host.send("u"), (Bytes{0x10, 0x20, 0x30, 0x04, 7, 0, 0, 0}));
}

// A slow logger waits for the time bytes from when its acknowledgement went out: the host
// cannot send them before it has read it. Counted from the command byte, the wait would end
// before the bytes came, and each of them would be taken as a command ("C" among them writes
// the serial).
TEST(LoggerEmulatorClock, ASlowLoggerTakesTheTimeBytesThatFollowItsLateAcknowledgement)
{
    const platform::Clock::duration lates[] = {4s, 5120ms, 9s};
    for (const auto late : lates) {
        SCOPED_TRACE(std::chrono::duration_cast<std::chrono::milliseconds>(late).count());
        Host host(LoggerFamily::MK4);
        host.connect();
        host.logger->faults().replyDelay = late;
        EXPECT_TRUE(host.send("t").empty());
        host.advance(late);
        EXPECT_EQ(host.link.take(), Bytes{'t'});
        host.advance(100ms);
        EXPECT_TRUE(host.send(Bytes{0x10, 0x43, 0xFC, 0x0E}).empty());
        EXPECT_EQ(host.logger->clockSets(), 1u);
        EXPECT_FALSE(host.logger->state().serialWriteBack.has_value());
    }
}

// Noise on the host's bytes that spares writes garbles a byte into anything but a command that
// writes to the logger: a battery request garbled into the file-code write ('r' ^ 05) or the
// start-block write ('r' ^ 02) reaches it as sent, one garbled otherwise ('r' ^ 80) does not.
TEST(LoggerEmulatorNoise, NoiseThatSparesWritesNeverMakesAWrite)
{
    struct Case {
        std::uint8_t flip;
        bool answered;
    };
    for (const Case c : {Case{0x05, true}, Case{0x02, true}, Case{0x80, false}}) {
        SCOPED_TRACE(int{c.flip});
        Host host(LoggerFamily::MK4);
        host.connect();
        host.logger->faults().hostBytes.push_back({2, c.flip, true});
        EXPECT_EQ(host.send("r"), c.answered ? (Bytes{0x00, 190}) : Bytes{});
        EXPECT_EQ(host.send("rrrrrrrrrrrr"), [] {
            Bytes replies;
            for (int i = 0; i < 12; ++i)
                replies.insert(replies.end(), {0x00, 190});
            return replies;
        }());
        EXPECT_FALSE(host.logger->state().fileCode.has_value());
    }
}

// Only a byte the logger would take as a command is spared: one it takes as what it is to hold
// is garbled like any other, even into the value of a write ('R' ^ 25 is 'w').
TEST(LoggerEmulatorNoise, NoiseThatSparesWritesStillGarblesTheBytesOfAWrite)
{
    Host host(LoggerFamily::MK4);
    host.connect();
    host.logger->faults().hostBytes.push_back({3, 0x25, true});
    EXPECT_EQ(host.send("wRUN00042"), Bytes({'w', 'U', 'N', '0', '0', '0', '4', '2'}));
    const std::array<std::uint8_t, 8> written{'w', 'U', 'N', '0', '0', '0', '4', '2'};
    EXPECT_EQ(host.logger->state().fileCode, written);
}

TEST(LoggerEmulatorProgramming, FileCodeStartBlockAndCommitStartANewSetup)
{
    Host host(LoggerFamily::MK4);
    host.connect();
    EXPECT_EQ(host.send("wRUN00042"), Bytes({'R', 'U', 'N', '0', '0', '0', '4', '2'}));
    const Bytes block{0x02, 0x5A, 0x00, 0x00, 0x48, 0xE2, 0x02, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    Bytes request{'p'};
    request.insert(request.end(), block.begin(), block.end());
    EXPECT_EQ(host.send(request), block);
    EXPECT_TRUE(host.send(Bytes{0x00}).empty());

    EXPECT_EQ(host.send("z"), Bytes({'R', 'U', 'N', '0', '0', '0', '4', '2'}));
    const Bytes last = host.send("o");
    ASSERT_EQ(last.size(), 256u);
    EXPECT_EQ(Bytes(last.begin(), last.begin() + 31), Bytes(31, 0xFF));
    EXPECT_EQ(Bytes(last.begin() + 40, last.begin() + 52), block);
    EXPECT_EQ(last[63], 0xFF);
    const Bytes params = host.send("g");
    EXPECT_EQ(params[15], 0x00);
    EXPECT_EQ(params[16], 0x01);
    const Bytes eeprom = host.send("H");
    ASSERT_EQ(eeprom.size(), 256u);
    EXPECT_EQ(eeprom[64], 1);
    EXPECT_EQ(eeprom[96], 2);
    EXPECT_EQ(eeprom[128 + 1], 0xFF);  // third entry unused
}

TEST(LoggerEmulatorProgramming, StartBlockWithoutCommitChangesNothing)
{
    Host host(LoggerFamily::Micro);
    host.connect();
    const Bytes before = host.send("o");
    EXPECT_EQ(host.send(Bytes{'p', 2, 1, 2, 3, 4, 5, 6, 0, 0xFF, 0xFF, 0xFF, 0xFF}).size(), 12u);
    EXPECT_EQ(host.send("r"), (Bytes{0x00, 190}));
    EXPECT_EQ(host.send("o"), before);
}

TEST(LoggerEmulatorProgramming, ParameterBlockIsStoredButTheSetupNumberStaysTheLoggers)
{
    Host host(LoggerFamily::MK4Plus);
    host.connect();
    Bytes block = host.send("g");
    block[8] = 25;      // rate
    block[12] = 0x02;   // 8 g, 8 bits
    block[15] = 0x12;
    block[16] = 0x34;
    Bytes request{'K', 'I', 'V', 'T', 'f'};
    request.insert(request.end(), block.begin(), block.end());
    EXPECT_TRUE(host.send(request).empty());
    Bytes expected = block;
    expected[15] = 0x00;
    expected[16] = 0xFF;
    EXPECT_EQ(host.send("g"), expected);
    const RecordingParameters p = host.logger->recordingParameters();
    EXPECT_EQ(p.rateHz, 25);
    EXPECT_EQ(p.bits, 8);
    EXPECT_EQ(p.rangeCode, 2);
}

// Noise drawn for a byte of the next parameter block falls on that byte wherever the block comes
// among the bytes the host writes: after one command or after several.
TEST(LoggerEmulatorNoise, NoiseOnTheNextBlockFallsOnItsByteWhereverTheBlockComes)
{
    for (const std::string before : {"", "r", "rrrr"}) {
        SCOPED_TRACE("written before the block: " + before);
        Host host(LoggerFamily::MK4Plus);
        host.connect();
        Bytes block = host.send("g");
        host.logger->faults().blockByte = LoggerFaults::BlockByte{12, 0x40};
        host.send(before);
        Bytes request{'K', 'I', 'V', 'T', 'f'};
        request.insert(request.end(), block.begin(), block.end());
        EXPECT_TRUE(host.send(request).empty());
        Bytes expected = block;
        expected[12] ^= 0x40;
        expected[15] = host.send("g")[15];
        expected[16] = host.send("g")[16];
        EXPECT_EQ(host.send("g"), expected);
        EXPECT_FALSE(host.logger->faults().blockByte.has_value());
        EXPECT_EQ(host.send(request), Bytes{}) << "the next block comes whole";
        EXPECT_EQ(host.send("g")[12], block[12]);
    }
}

TEST(LoggerEmulatorProgramming, DownloadedMarkShowsInTheLastSector)
{
    Host host(LoggerFamily::MK4);
    host.connect();
    EXPECT_EQ(host.send("o")[63], 0xFF);
    host.send("KIVTY");
    EXPECT_NE(host.send("o")[63], 0xFF);
}

TEST(LoggerEmulatorFaults, SilentLoggerAnswersNothing)
{
    Host host(LoggerFamily::MK4);
    host.logger->faults().silent = true;
    EXPECT_TRUE(host.send("cvr").empty());
}

TEST(LoggerEmulatorFaults, LateLoggerAnswersAfterItsDelayInOrder)
{
    Host host(LoggerFamily::Micro);
    host.logger->faults().replyDelay = 300ms;
    EXPECT_TRUE(host.send("c").empty());
    host.advance(100ms);
    EXPECT_TRUE(host.send("r").empty());
    host.advance(200ms);
    EXPECT_EQ(host.link.take(), Bytes{'a'});
    host.advance(100ms);
    EXPECT_EQ(host.link.take(), (Bytes{0x00, 190}));
}

// A reply held up, as behind a hub, comes after the longer of the logger's own reply time and the
// time the fault gives it; replies to other commands are not held up.
TEST(LoggerEmulatorFaults, AHeldUpReplyComesAfterTheLongerOfItsOwnTimeAndTheHubs)
{
    struct Case {
        std::chrono::milliseconds own;  // the logger's own time for 'r' (none: it answers at once)
        std::chrono::milliseconds held;
        std::chrono::milliseconds comesAfter;
    };
    for (const Case& c : {Case{0ms, 3000ms, 3000ms}, Case{2000ms, 3000ms, 3000ms}, Case{4000ms, 3000ms, 4000ms}}) {
        SCOPED_TRACE(::testing::Message() << "own " << c.own.count() << " ms, held " << c.held.count() << " ms");
        Host host(LoggerFamily::Micro);
        host.connect();
        if (c.own > 0ms)
            host.logger->variant().replyTimes['r'] = c.own;
        host.logger->faults().replyTimes['r'] = c.held;
        EXPECT_FALSE(host.send("v").empty()) << "a reply to another command held up";
        EXPECT_TRUE(host.send("r").empty());
        host.advance(c.comesAfter - 1ms);
        EXPECT_TRUE(host.link.take().empty());
        host.advance(1ms);
        EXPECT_EQ(host.link.take().size(), 2u);
    }
}

TEST(LoggerEmulatorFaults, LastByteDelayHoldsBackOnlyTheLastByteOfLongerReplies)
{
    Host host(LoggerFamily::MK4);
    host.logger->faults().lastByteDelay = 50ms;
    EXPECT_EQ(host.send("c"), Bytes{'a'});
    EXPECT_EQ(host.send("v"), (Bytes{0x72, 16}));
    host.advance(49ms);
    EXPECT_TRUE(host.link.take().empty());
    host.advance(1ms);
    EXPECT_EQ(host.link.take(), Bytes{0x02});
}

TEST(LoggerEmulatorFaults, CutReplyLosesTheTailOfOneReplyOnly)
{
    struct Case {
        const char* request;
        std::size_t keep;
        Bytes cut;
    };
    const Case cases[] = {
        {"r", 1, {0x00}},
        {"v", 2, {0x72, 16}},
        {"r", 0, {}},
        {"r", 5, {0x00, 190}},  // longer than the reply: nothing is lost
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.request << " cut to " << c.keep);
        Host host(LoggerFamily::MK4);
        host.connect();
        const Bytes whole = host.send(c.request);
        host.logger->faults().cutReplyOnce = LoggerFaults::CutReply{std::uint8_t(c.request[0]), c.keep};
        EXPECT_EQ(host.send("n").size(), 6u) << "another command's reply stays whole";
        EXPECT_EQ(host.send(c.request), c.cut);
        EXPECT_FALSE(host.logger->faults().cutReplyOnce.has_value());
        EXPECT_EQ(host.send(c.request), whole) << "the next reply is whole again";
    }
}

TEST(LoggerEmulatorFaults, ReportedStopSectorOverridesTheMemoryInBothStopReplies)
{
    Host host(LoggerFamily::MK4);
    RecordingSpec spec;
    spec.script.still(600, Posture::LyingBack);
    host.logger->loadRecording(spec);
    host.connect();
    host.logger->faults().reportedStopSector = 0xA600A6;
    EXPECT_EQ(host.send("j"), (Bytes{0xA6, 0x00, 0xA6}));
    EXPECT_EQ(host.send("i"), (Bytes{0xA7, 0x00, 0xA6})) << "the sector after it";
}

// The late last byte and the garbled byte hit only the replies to their command, as many as
// asked for; the replies after them are as before.
TEST(LoggerEmulatorFaults, LateLastByteAndGarbleHitTheNamedRepliesOnly)
{
    struct Case {
        const char* name;
        void (*arm)(LoggerFaults&);
        Bytes first;  // what the first "v" brings at once
        Bytes later;  // and 10 s after it
    };
    const Case cases[] = {
        {"late last byte", [](LoggerFaults& f) { f.lateLastByte = LoggerFaults::LateLastByte{'v', 10s}; },
         {0x72, 16}, {0x02}},
        {"late last byte of two replies",
         [](LoggerFaults& f) { f.lateLastByte = LoggerFaults::LateLastByte{'v', 10s, 2}; }, {0x72, 16}, {0x02}},
        {"garbled byte", [](LoggerFaults& f) { f.garbleReply = LoggerFaults::GarbleReply{'v', 1, 0xE3}; },
         {0x72, 0xE3, 0x02}, {}},
        {"garbled byte past the reply", [](LoggerFaults& f) { f.garbleReply = LoggerFaults::GarbleReply{'v', 3, 0}; },
         {0x72, 16, 0x02}, {}},
    };
    const Bytes whole{0x72, 16, 0x02};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host host(LoggerFamily::MK4);
        host.connect();
        c.arm(host.logger->faults());
        EXPECT_EQ(host.send("r").size(), 2u) << "another command's reply stays whole";
        EXPECT_EQ(host.send("v"), c.first);
        host.advance(10s);
        EXPECT_EQ(host.link.take(), c.later);
        const bool second = host.logger->faults().lateLastByte.has_value();
        EXPECT_EQ(second, std::string(c.name) == "late last byte of two replies");
        if (second) {
            EXPECT_EQ(host.send("v"), c.first);
            host.advance(10s);
            EXPECT_EQ(host.link.take(), c.later);
        }
        EXPECT_FALSE(host.logger->faults().lateLastByte || host.logger->faults().garbleReply);
        EXPECT_EQ(host.send("v"), whole) << "the next reply is whole and on time";
    }
}

TEST(LoggerEmulatorFaults, GarbledRepliesComeAsManyRepliesApartAsAsked)
{
    Host host(LoggerFamily::MK4);
    host.logger->state().battery = 190;
    host.connect();
    host.logger->faults().garbleReply = LoggerFaults::GarbleReply{'r', 1, 208, 2, 1, 3};
    std::vector<int> readings;
    for (int i = 0; i < 7; ++i) {
        const Bytes reply = host.send("r");
        ASSERT_EQ(reply.size(), 2u);
        readings.push_back(reply[1]);
    }
    EXPECT_EQ(readings, (std::vector<int>{190, 208, 190, 190, 208, 190, 190}));
    EXPECT_FALSE(host.logger->faults().garbleReply.has_value());
}

// Garbles side by side, each counting the replies to its own command as a single one does: of
// two commands, or of two bytes of one reply. A flipped byte is always wrong, whatever it held.
TEST(LoggerEmulatorFaults, SeveralGarblesRunSideBySide)
{
    Host host(LoggerFamily::MK4);
    host.logger->state().battery = 190;
    host.connect();
    LoggerFaults::GarbleReply battery{'r', 1, 0, 1, 1};  // after one whole reply
    battery.sequence = {0x01, std::nullopt, 0x01};
    battery.flip = true;
    const LoggerFaults::GarbleReply firstByte{'r', 0, 0x55};
    LoggerFaults::GarbleReply firmware{'v', 0, 0xFF, 2};
    firmware.flip = true;
    host.logger->faults().garbleReplies = {battery, firstByte, firmware};
    std::vector<Bytes> batteryReplies, compatibilityReplies;
    for (int i = 0; i < 5; ++i) {
        batteryReplies.push_back(host.send("r"));
        compatibilityReplies.push_back(host.send("v"));
    }
    EXPECT_EQ(batteryReplies, (std::vector<Bytes>{{0x55, 190}, {0, 191}, {0, 190}, {0, 191}, {0, 190}}));
    // Firmware 626: 0x72 flipped to 0x8D twice, then whole.
    EXPECT_EQ(compatibilityReplies, (std::vector<Bytes>{{0x8D, 16, 2}, {0x8D, 16, 2}, {0x72, 16, 2}, {0x72, 16, 2},
                                                        {0x72, 16, 2}}));
    EXPECT_TRUE(host.logger->faults().garbleReplies.empty()) << "a used-up garble stays in the list";
}

// Noise on the line towards the logger: a byte the host wrote reaches it changed, or not at all,
// and the logger does what the bytes it heard say. The count runs over every byte written.
TEST(LoggerEmulatorFaults, AHostByteReachesTheLoggerChangedOrNotAtAll)
{
    struct Case {
        const char* name;
        LoggerFaults::HostByte fault;
        Bytes heard;  // what the logger answers to "c", "r", "v"
    };
    const Case cases[] = {
        {"the battery request lost", {2, 0}, {'a', 0x72, 16, 0x02}},
        {"the battery request changed into the compatibility one", {2, 'r' ^ 'v'}, {'a', 0x72, 16, 0x02, 0x72, 16, 0x02}},
        {"the handshake lost: nothing is answered outside a session", {1, 0}, {}},
        {"a byte past those written", {4, 0x01}, {'a', 0x00, 190, 0x72, 16, 0x02}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host host(LoggerFamily::MK4);
        host.logger->faults().hostBytes = {c.fault};
        EXPECT_EQ(host.send("crv"), c.heard);
        EXPECT_EQ(host.logger->hostBytesHeard(), 3u);
    }
}

// Stale bytes: noise that comes a while after a request, whether or not the line carries a reply
// meanwhile, and only after the request it was set for.
TEST(LoggerEmulatorFaults, NoiseComesItsDelayAfterTheNamedRequest)
{
    Host host(LoggerFamily::MK4);
    host.connect();
    host.logger->faults().noiseAfterRequests = {{'r', 2, 300ms, {0x5A, 0xA5}}};
    EXPECT_EQ(host.send("r"), (Bytes{0x00, 190}));
    host.advance(1s);
    EXPECT_TRUE(host.link.take().empty()) << "not after the first request";
    EXPECT_EQ(host.send("r"), (Bytes{0x00, 190}));
    host.advance(100ms);
    EXPECT_EQ(host.send("v"), (Bytes{0x72, 16, 0x02})) << "a reply goes out while the noise is on its way";
    host.advance(199ms);
    EXPECT_TRUE(host.link.take().empty());
    host.advance(1ms);
    EXPECT_EQ(host.link.take(), (Bytes{0x5A, 0xA5}));
}

// Stale bytes that begin with one like the last byte of the reply to their request: the byte
// comes from that reply as the logger means it (whatever the line does to the reply), so that a
// reply whose own last byte is late is whole early with it; a request unanswered leaves none.
TEST(LoggerEmulatorFaults, NoiseLikeAReplysLastByteComesFromThatReply)
{
    // Every case's noise comes 2 ms after the first "v" request.
    struct Case {
        const char* name;
        Bytes stale;  // the noise's bytes
        bool likeLastReplyByte;
        void (*arm)(LoggerFaults&);
        Bytes head;   // what the request brings at once
        Bytes noise2ms;  // 2 ms after the request
        Bytes late;   // 50 ms after the request
    };
    const Case cases[] = {
        {"the byte alone, behind the head", {}, true, [](LoggerFaults&) {}, {0x72, 16}, {0x02}, {0x02}},
        {"more stale bytes after it", {0xAB, 0xCD}, true, [](LoggerFaults&) {}, {0x72, 16}, {0x02, 0xAB, 0xCD},
         {0x02}},
        {"the byte as meant, though the line garbles the reply's own", {}, true,
         [](LoggerFaults& f) { f.garbleReply = LoggerFaults::GarbleReply{'v', 2, 0x77}; }, {0x72, 16}, {0x02}, {0x77}},
        {"the byte as meant, though the reply is cut before it", {}, true,
         [](LoggerFaults& f) { f.cutReplyOnce = LoggerFaults::CutReply{'v', 1}; }, {0x72}, {0x02}, {}},
        {"no reply, no byte", {0xAB}, true, [](LoggerFaults& f) { f.silentFromCommand = 'v'; }, {}, {}, {}},
        {"the flag off: the bytes as they are", {0xAB}, false, [](LoggerFaults&) {}, {0x72, 16}, {0xAB}, {0x02}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host host(LoggerFamily::MK4);
        host.connect();
        host.logger->faults().lastByteDelay = 50ms;
        host.logger->faults().noiseAfterRequests = {{'v', 1, 2ms, c.stale, c.likeLastReplyByte}};
        c.arm(host.logger->faults());
        EXPECT_EQ(host.send("v"), c.head);
        host.advance(1ms);
        EXPECT_TRUE(host.link.take().empty());
        host.advance(1ms);
        EXPECT_EQ(host.link.take(), c.noise2ms);
        host.advance(48ms);
        EXPECT_EQ(host.link.take(), c.late);
        host.advance(1s);
        EXPECT_TRUE(host.link.take().empty()) << "noise once only";
    }
}

// A battery that is not connected sweeps its whole band: every value within the jitter comes
// once in as many readings.
TEST(LoggerEmulatorFaults, ADisconnectedBatterySweepsItsBand)
{
    Host host(LoggerFamily::Micro);
    host.logger->state().battery = 205;
    host.logger->state().batteryJitter = 6;
    host.logger->state().batteryDisconnected = true;
    host.connect();
    std::vector<int> readings;
    for (int i = 0; i < 13; ++i)
        readings.push_back(host.send("r").at(1));
    std::sort(readings.begin(), readings.end());
    std::vector<int> band(13);
    std::iota(band.begin(), band.end(), 199);
    EXPECT_EQ(readings, band);
}

// A run that must not depend on the day gives its loggers a clock of its own: two loggers made
// at different moments then tell the same time and the same set-up history.
TEST(LoggerEmulatorIdentity, AFreshClockOfItsOwnMakesTheLoggerIndependentOfTheDay)
{
    constexpr std::uint32_t kClockPeriod = 268435455;
    constexpr std::uint32_t kNow = kClockPeriod + 5000;  // the clock runs modulo its period
    Host first(LoggerFamily::Micro);
    first.logger->setFreshClock(kNow);
    Host second(LoggerFamily::Micro);
    second.logger->setFreshClock(kNow);
    first.connect();
    second.connect();
    // Set an hour before to 5000 - 3600 = 1400 (0x578), with 3600 s (0xE10) counted since.
    EXPECT_EQ(first.send("u"), (Bytes{0x78, 0x05, 0, 0, 0x10, 0x0E, 0, 0}));
    EXPECT_EQ(second.send("u"), first.send("u"));
    EXPECT_EQ(second.send("H"), first.send("H"));
}

TEST(LoggerEmulatorIdentity, EepromTextsNameTheFamilyAndTheSerial)
{
    struct Case {
        LoggerFamily family;
        const char* description;
        const char* serial;
    };
    const Case cases[] = {
        {LoggerFamily::Micro, "KIV15_motiKIV", "mK3uC01_174660"},
        {LoggerFamily::MK4, "KIV16_motiKIV", "mK4uC01_144660"},
        {LoggerFamily::MK4Plus, "KIV18_motiKIV", "mK4uCp01_194660"},
    };
    for (const Case& c : cases) {
        const auto logger = LoggerEmulator::create(c.family, 4660, 1);
        EXPECT_EQ(logger->eepromDescription(), c.description);
        EXPECT_EQ(logger->eepromSerial(), c.serial);
    }
}

}  // namespace
}  // namespace kiv::emulator

namespace kiv::emulator {
namespace {

TEST(LoggerEmulatorLapTAC, LastPageAndClockBytes)
{
    Host host(LoggerFamily::LapTAC);
    auto& laptac = static_cast<LoggerEmulator_LapTAC&>(*host.logger);
    laptac.loadSummaryPages(0x10001);
    host.connect();
    EXPECT_EQ(host.send("i"), (Bytes{0x00, 0x00, 0x01}));
    EXPECT_EQ(host.send("T"), Bytes{'T'});
    EXPECT_TRUE(host.send(Bytes{0x09, 0x05, 0x14, 0x08, 0x03, 0x41, 0x01}).empty());
    ASSERT_TRUE(laptac.clockSet().has_value());
    EXPECT_EQ(*laptac.clockSet(), (std::array<std::uint8_t, 7>{0x09, 0x05, 0x14, 0x08, 0x03, 0x41, 0x01}));
}

TEST(LoggerEmulatorROQ, StreamWaitsForDtrLowAndTheFlowControl)
{
    Host host(LoggerFamily::ROQ);
    auto& roq = static_cast<LoggerEmulator_ROQ&>(*host.logger);
    roq.addRecording(100);         // sectors 0-3
    roq.addRecording(4, 2);        // sector 4
    host.connect();
    const auto& second = roq.recordings()[1];
    EXPECT_EQ(second.startSector, 4u);
    EXPECT_EQ(second.stopSector(), 5u);

    host.link.dtrRaised = true;
    EXPECT_TRUE(host.send(Bytes{'k', 0, 0, 4, 0}).empty());
    host.link.baud = protocol::kDownloadBaud;
    host.logger->onLineChange();
    host.link.dtrRaised = false;
    host.logger->onLineChange();
    EXPECT_TRUE(host.link.take().empty());
    host.link.flow = protocol::kFlowDtrDsr;
    host.logger->onLineChange();
    // Stop 4 names the sector after the recording: sectors 0 to 3 come.
    const Bytes streamed = host.link.take();
    EXPECT_EQ(streamed.size(), 4 * 256u);
    EXPECT_EQ(roq.sectorsStreamed(), 4u);
}

TEST(LoggerEmulatorROQ, RecordingInfoAndSectorsAtTheCommandSpeed)
{
    Host host(LoggerFamily::ROQ);
    auto& roq = static_cast<LoggerEmulator_ROQ&>(*host.logger);
    roq.addRecording(100);
    const auto& recording = roq.addRecording(4, 2);
    host.connect();
    const Bytes info = host.send(Bytes{'x', 0x00, 0x04});
    ASSERT_EQ(info.size(), 32u);
    EXPECT_EQ(info[0] | info[1] << 8 | info[2] << 16 | std::uint32_t(info[3]) << 24, recording.timeBase);
    EXPECT_EQ(info[4] | info[5] << 8, int(recording.startOffset));
    EXPECT_EQ(info[10], recording.status);
    // Four records and the end mark: the first erased byte is byte 40.
    const Bytes sector = host.send(Bytes{'s', 0x04, 0x00});
    ASSERT_EQ(sector.size(), 256u);
    EXPECT_EQ(std::find(sector.begin(), sector.end(), 0xFF) - sector.begin(), 40);
    EXPECT_EQ(Bytes(sector.begin() + 32, sector.begin() + 40), Bytes(8, 0));
}

}  // namespace
}  // namespace kiv::emulator
