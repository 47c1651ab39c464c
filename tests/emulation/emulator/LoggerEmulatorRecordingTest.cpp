// An emulated logger holding a recording: the recording-information replies, bad-stop
// recovery, and the sector stream that starts only once the host has switched to the
// download speed and raised DTR.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "emulation/emulator/LoggerEmulator.h"
#include "tests/emulation/emulator/EmulatorHost.h"

namespace kiv::emulator {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// Adds the download side to the base's link, logger, connect and send. Tests call requestSectors,
// switchToDownload, drain and backToCommandSpeed in that order. Each change to a link field here
// is followed by onLineChange, which tells the logger of it; leaving a call out would let two
// changes reach the logger as one.
struct Host : test::EmulatorHost {
    explicit Host(LoggerFamily family) : EmulatorHost(family, 0x1234) {}
    // The host's download set-up: DTR low, "s" with start and stop, then speed and DTR.
    void requestSectors(std::uint32_t start, std::uint32_t stop)
    {
        // DTR goes low before the request so that the later change of speed cannot start the
        // sectors by itself; they wait until DTR is raised again.
        link.dtrRaised = false;
        logger->onLineChange();
        // Both sector numbers go low byte first in three bytes, so 300 is sent as 2C 01 00, and
        // the casts drop anything above 24 bits. The stop sector is part of the stream. The 'O'
        // command used further down takes its number high byte first instead.
        send(Bytes{'s', std::uint8_t(start), std::uint8_t(start >> 8), std::uint8_t(start >> 16),
                   std::uint8_t(stop), std::uint8_t(stop >> 8), std::uint8_t(stop >> 16)});
    }
    void switchToDownload()
    {
        // Speed, DTR and flow control change one at a time and are reported one at a time. Sectors
        // may start at the DTR step, so some can already be waiting in the link when this returns;
        // drain picks those up.
        link.baud = protocol::kDownloadBaud;
        logger->onLineChange();
        link.dtrRaised = true;
        logger->onLineChange();
        link.flow = protocol::kFlowDtrDsr;
        logger->onLineChange();
    }
    void backToCommandSpeed()
    {
        // DTR stays raised. Going back to the command speed is what ends a stream that is still
        // open, and the next requestSectors lowers DTR again.
        link.baud = protocol::kCommandBaud;
        link.flow = 0;
        logger->onLineChange();
    }
    // Reads everything the logger sends until it stops. (Taken from the link in one piece at the
    // end: gcc 12 at -O2 warned, wrongly, of a free of no heap object in a loop that appended
    // each poll's take.)
    Bytes drain()
    {
        // Starts at what the host has not read yet, so sectors sent during switchToDownload,
        // before the first poll, are part of the result.
        const std::size_t from = link.read;
        // The bound keeps a stream that never ends from hanging the test. Normally the loop leaves
        // at the first poll that adds no bytes, which is also how a held stream gives an empty
        // result.
        for (int polls = 0; polls < 100000; ++polls) {
            logger->onHostPoll();
            if (link.sent.size() == link.read)
                break;
            // Marking everything as read empties the backlog, which gives the logger room to send
            // more at the next poll.
            link.read = link.sent.size();
        }
        return Bytes(link.sent.begin() + std::ptrdiff_t(from), link.sent.end());
    }
};

// Reads n bytes, low byte first, as a number; n is at most 4. The indexing is unchecked, so at + n
// must lie within the reply.
std::uint32_t le(const Bytes& b, std::size_t at, int n)
{
    std::uint32_t v = 0;
    // Goes from the highest byte down, shifting what it has up by eight bits each time: 2C 01 00
    // gives 0, then 1, then 0x12C, which is 300.
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | b[at + std::size_t(i)];
    return v;
}

// The block counts in the "x" reply and in a sector's record are stored high byte first, unlike
// the offsets beside them: 00 12 34 reads as 4660.
std::uint32_t be24(const Bytes& b, std::size_t at) { return (b[at] << 16) | (b[at + 1] << 8) | b[at + 2]; }

// Copies the sector into a vector so that it can be compared directly with what the link
// delivered.
Bytes sectorBytes(const RecordingMemory& m, std::uint32_t n)
{
    const auto s = m.sector(n);
    return Bytes(s.begin(), s.end());
}

// Every sector of the recording, in the order a stream sends them.
Bytes recordingBytes(const RecordingMemory& m)
{
    Bytes whole;
    // stopSector is the last sector written, not one past it, hence the <=.
    for (std::uint32_t s = 0; s <= m.stopSector(); ++s) {
        const Bytes b = sectorBytes(m, s);
        whole.insert(whole.end(), b.begin(), b.end());
    }
    return whole;
}

// The recording most tests share: 180 seconds, which is 3600 samples at 20 Hz. The start offset of
// 60 and the watchdog count of 3 are there to be found again in the replies.
RecordingSpec threeMinutes()
{
    RecordingSpec spec;
    spec.script.move(60, Posture::Standing).still(120, Posture::LyingBack);
    spec.startOffsetSeconds = 60;
    spec.watchdogCount = 3;
    return spec;
}

TEST(LoggerEmulatorRecording, RecordingInformationDescribesTheStoredRecording)
{
    Host host(LoggerFamily::MK4);
    // The reference is to the logger's own recording, so the expectations below are taken from
    // what was really stored and not worked out a second time.
    const RecordingMemory& memory = host.logger->loadRecording(threeMinutes());
    ASSERT_EQ(memory.signal().sampleCount(), 3600u);
    host.connect();

    const Bytes stop = host.send("j");
    EXPECT_EQ(le(stop, 0, 3), memory.stopSector());
    // "j" gives the last sector written and "i" the one after it. The bad-stop test relies on this
    // difference of one to find the stop again.
    EXPECT_EQ(le(host.send("i"), 0, 3), memory.stopSector() + 1);

    const Bytes info = host.send("x");
    ASSERT_EQ(info.size(), 32u);
    EXPECT_EQ(info[2] & 1, 1);
    EXPECT_EQ(le(info, 10, 4), 60u);
    EXPECT_EQ(le(info, 14, 4), host.logger->state().clockSetValue);
    // The stop offset counts from the same time base as the start offset: a start at 60 plus 180
    // seconds of recording gives 240.
    EXPECT_EQ(le(info, 18, 4), 60u + 180u);
    // Whole blocks of 64 samples: 3600 / 64 is 56, and the 16 samples left over are not counted.
    EXPECT_EQ(be24(info, 22), 3600u / 64);
    EXPECT_EQ(info[26], 64);
    EXPECT_EQ(info[28], 3);

    const Bytes last = host.send("o");
    ASSERT_EQ(last.size(), 256u);
    // Erased memory reads as 0xFF, so one other byte among the first 31 shows that a recording is
    // there. The commit test checks the opposite on the same bytes.
    EXPECT_FALSE(std::all_of(last.begin(), last.begin() + 31, [](std::uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(last[40], 1);
    EXPECT_EQ(le(last, 41, 3), 60u);
    // The same 56 blocks as in the "x" reply, but here low byte first. With no programmed length
    // in the spec the field holds the length of the recording itself.
    EXPECT_EQ(le(last, 44, 3), 3600u / 64);
    EXPECT_EQ(last[63], 0xFF);
}

TEST(LoggerEmulatorRecording, TheRecordingLiesBeforeTheDeviceTimeWhichLoadingKeeps)
{
    Host host(LoggerFamily::MK4);
    host.connect();
    const Bytes before = host.send("u");
    host.logger->loadRecording(threeMinutes());
    const Bytes after = host.send("u");
    // The device time is the sum of the two four-byte values in the reply. Only the sum is
    // compared, so loading may move time from one value to the other.
    EXPECT_EQ(le(after, 0, 4) + le(after, 4, 4), le(before, 0, 4) + le(before, 4, 4));
    const Bytes info = host.send("x");
    // Time base + stop offset is the recording's end, a minute before now.
    EXPECT_EQ(le(info, 14, 4) + le(info, 18, 4) + 60, le(after, 0, 4) + le(after, 4, 4));
}

TEST(LoggerEmulatorRecording, StuckAccelerometerSetsBit4OfTheStopByte)
{
    Host host(LoggerFamily::Micro);
    RecordingSpec spec = threeMinutes();
    spec.accelStuck = true;
    host.logger->loadRecording(spec);
    host.connect();
    // 0x50 is 0x40 with bit 4 (0x10) added; 0x40 is the 64 that the recording-information test
    // finds in this byte for a recording without the fault.
    EXPECT_EQ(host.send("x")[26], 0x50);
}

TEST(LoggerEmulatorRecording, BadStopHidesTheStopAndTheLastSectorGivesTheFlashCount)
{
    // 4660 blocks of 64 periods: the last sector's counter reads 00 12 34. With its magnetometer
    // interleaved an MK4Plus takes its samples at 20 Hz; it counts its flashes at its rate byte,
    // 40 Hz, or by those samples, as it may.
    struct Case {
        const char* name;
        LoggerVariant::FlashBasis basis;
        double flashHz;
    };
    const Case cases[] = {
        {"flashes counted at the rate byte", LoggerVariant::FlashBasis::RateByte, 40},
        {"flashes counted by the samples", LoggerVariant::FlashBasis::Samples, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host host(LoggerFamily::MK4Plus);
        host.logger->variant().flashBasis = c.basis;
        RecordingSpec spec;
        // The duration is worked back from the wanted count: 4660 blocks of 64 are 298240 flashes,
        // so 7456 seconds at 40 Hz and 14912 at 20 Hz. Both cases must therefore end on the same
        // counter.
        spec.script.still(4660.0 * 64 / c.flashHz, Posture::Sitting);
        spec.badStop = true;
        const RecordingMemory& memory = host.logger->loadRecording(spec);
        host.connect();
        // A lost stop reads like erased memory. The information reply agrees: stop offset 0, and
        // 0xFF in the block count and the stop byte.
        EXPECT_EQ(host.send("j"), (Bytes{0xFF, 0xFF, 0xFF}));
        const Bytes info = host.send("x");
        EXPECT_EQ(le(info, 18, 4), 0u);
        EXPECT_EQ(be24(info, 22), 0xFFFFFFu);
        EXPECT_EQ(info[26], 0xFF);

        // "i" still answers with a bad stop, so one less than its reply is the real last sector.
        // This is the way a host can recover the recording.
        const std::uint32_t stop = le(host.send("i"), 0, 3) - 1;
        ASSERT_EQ(stop, memory.stopSector());
        const Bytes sector =
            host.send(Bytes{'O', std::uint8_t(stop >> 16), std::uint8_t(stop >> 8), std::uint8_t(stop)});
        EXPECT_EQ(sector, sectorBytes(memory, stop));
        // Bytes 252 to 254 hold the block counter, high byte first: 00 12 34 is 4660.
        EXPECT_EQ(Bytes(sector.begin() + 252, sector.begin() + 255), (Bytes{0x00, 0x12, 0x34}));

        // The spec is changed after loading and the next "j" already shows it, so the reply is
        // made from the spec at each request. There must be a loaded recording for this pointer to
        // be followed.
        host.logger->state().recording->spec.badStopLowByteZero = true;
        EXPECT_EQ(host.send("j"), (Bytes{0xFF, 0xFF, 0x00}));
    }
}

// Its programmed length counts blocks of 64 of the periods its flashes count: an hour is 2250
// blocks at its rate byte, 40 Hz, and 1125 of its samples at 20 Hz.
TEST(LoggerEmulatorRecording, AProgrammedLengthCountsWhatTheFlashesCount)
{
    struct Case {
        const char* name;
        LoggerVariant::FlashBasis basis;
        std::uint32_t blocks;
    };
    const Case cases[] = {
        {"flashes counted at the rate byte", LoggerVariant::FlashBasis::RateByte, 2250},
        {"flashes counted by the samples", LoggerVariant::FlashBasis::Samples, 1125},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host host(LoggerFamily::MK4Plus);
        host.logger->variant().flashBasis = c.basis;
        RecordingSpec spec = threeMinutes();
        // The programmed hour is much longer than the 180 seconds recorded. At 40 Hz the recording
        // itself would give 112 blocks, so 2250 can only come from the programmed length.
        spec.programmedSeconds = 3600;
        host.logger->loadRecording(spec);
        host.connect();
        const Bytes last = host.send("o");
        ASSERT_EQ(last.size(), 256u);
        EXPECT_EQ(le(last, 44, 3), c.blocks);
    }
}

// A recording made for one logger and taken by another alike is the recording the other would
// have made: the same replies, the same sectors.
TEST(LoggerEmulatorRecording, ALoggerTakesARecordingMadeForAnotherAlike)
{
    // All three are of one family with default settings, which is what makes them alike. The maker
    // only builds the recording and is never connected; own loads the same spec by itself and
    // serves as the reference.
    Host maker(LoggerFamily::MK4Plus), taker(LoggerFamily::MK4Plus), own(LoggerFamily::MK4Plus);
    const RecordingSpec spec = threeMinutes();
    taker.logger->loadRecording(spec, maker.logger->recordingOf(spec));
    own.logger->loadRecording(spec);
    for (Host* host : {&taker, &own})
        host->connect();
    for (const char* command : {"x", "j", "o", "u"})
        EXPECT_EQ(taker.send(command), own.send(command)) << command;
    // Beyond the replies, the whole memory is compared, up to and including the last sector.
    for (std::uint32_t s = 0; s <= own.logger->memory()->stopSector(); ++s)
        EXPECT_EQ(sectorBytes(*taker.logger->memory(), s), sectorBytes(*own.logger->memory(), s)) << s;
}

TEST(LoggerEmulatorStreaming, SectorsFlowOnlyAtTheDownloadSpeedWithDtrRaised)
{
    Host host(LoggerFamily::MK4);
    const RecordingMemory& memory = host.logger->loadRecording(threeMinutes());
    host.connect();
    host.requestSectors(1, 3);
    // The request itself gets no reply, and no sector may slip out while the link is still at the
    // command speed.
    EXPECT_TRUE(host.link.take().empty());

    // The steps of switchToDownload are taken by hand here, so that the state with the right speed
    // but low DTR can be checked between them.
    host.link.baud = protocol::kDownloadBaud;
    host.logger->onLineChange();
    EXPECT_TRUE(host.drain().empty()) << "DTR still low";

    host.link.dtrRaised = true;
    host.logger->onLineChange();
    Bytes expected;
    for (std::uint32_t s = 1; s <= 3; ++s) {
        const Bytes b = sectorBytes(memory, s);
        expected.insert(expected.end(), b.begin(), b.end());
    }
    EXPECT_EQ(host.drain(), expected);
    // A stream closes by itself once its stop sector has gone out, even though the link is still
    // at the download speed.
    EXPECT_FALSE(host.logger->streaming());
    EXPECT_EQ(host.logger->sectorsStreamed(), 3u);
}

TEST(LoggerEmulatorStreaming, ALongDownloadIsMadeAsTheHostReadsIt)
{
    Host host(LoggerFamily::MK4Plus);
    RecordingSpec spec;
    spec.script = SignalScript::dayLike(5, 3600);
    const RecordingMemory& memory = host.logger->loadRecording(spec);
    // Makes sure that sector 57, compared below, exists.
    ASSERT_GT(memory.sectorCount(), 100u);
    host.connect();
    host.requestSectors(0, memory.stopSector());
    host.switchToDownload();
    // Sectors are added whole while the backlog is below the watermark. The latest one can start
    // with one byte missing to it, so the most that can wait is watermark - 1 + 256, which is
    // watermark + 255.
    EXPECT_LE(host.link.pendingToHost(), LoggerEmulator::kStreamWatermarkBytes + 255);

    const Bytes all = host.drain();
    ASSERT_EQ(all.size(), std::size_t(memory.sectorCount()) * 256);
    for (std::uint32_t s : {0u, 57u, memory.stopSector()})
        EXPECT_EQ(Bytes(all.begin() + s * 256, all.begin() + (s + 1) * 256), sectorBytes(memory, s)) << s;
}

TEST(LoggerEmulatorStreaming, DroppingDtrHoldsTheStreamAndRaisingItResumes)
{
    Host host(LoggerFamily::Micro);
    const RecordingMemory& memory = host.logger->loadRecording(threeMinutes());
    host.connect();
    host.requestSectors(0, memory.stopSector());
    host.switchToDownload();
    // The part sent already at the switch is taken off first, so that the drain with DTR low sees
    // only what is sent while the stream is held.
    const std::size_t first = host.link.take().size();
    host.link.dtrRaised = false;
    host.logger->onLineChange();
    EXPECT_TRUE(host.drain().empty());
    host.link.dtrRaised = true;
    host.logger->onLineChange();
    // Both parts together must make the whole recording: the pause neither drops nor repeats
    // sectors.
    EXPECT_EQ(first + host.drain().size(), std::size_t(memory.sectorCount()) * 256);
}

TEST(LoggerEmulatorStreaming, BackAtCommandSpeedTheLoggerAnswersCommandsAgain)
{
    Host host(LoggerFamily::MK4);
    const RecordingMemory& memory = host.logger->loadRecording(threeMinutes());
    host.connect();
    host.requestSectors(0, memory.stopSector());
    host.logger->faults().stopStreamingAfterSectors = 2;
    host.switchToDownload();
    EXPECT_EQ(host.drain().size(), 512u) << "the stream stops after two sectors";
    // A stream cut short by the fault is not finished: the logger stays in streaming mode and
    // ignores commands until the speed goes back.
    EXPECT_TRUE(host.logger->streaming());
    EXPECT_TRUE(host.send("r").empty()) << "ignored while streaming";
    host.backToCommandSpeed();
    EXPECT_FALSE(host.logger->streaming());
    // The second byte is the battery reading, here its default of 190.
    EXPECT_EQ(host.send("r"), (Bytes{0x00, 190}));
}

// The times of its streams are the looking thread's own: the host's thread that streams goes on
// writing them (a stream that ends, a new one) while another thread holds what it took.
TEST(LoggerEmulatorStreaming, TheStreamTimesTakenAreNotWrittenAfterwards)
{
    Host host(LoggerFamily::MK4);
    const RecordingMemory& memory = host.logger->loadRecording(threeMinutes());
    host.connect();
    host.requestSectors(1, 3);
    // Bound to a reference on purpose. If streamTimes handed out a reference to the logger's own
    // list, the later streams would show up in it and the checks below would fail.
    const auto& taken = host.logger->streamTimes();
    ASSERT_EQ(taken.size(), 1u);
    // The entry is made when the request is accepted, before any sector has gone out.
    EXPECT_FALSE(taken[0].allSent);
    host.switchToDownload();
    host.drain();
    host.backToCommandSpeed();
    host.requestSectors(0, memory.stopSector());
    EXPECT_EQ(taken.size(), 1u) << "a stream begun since was added to what was taken";
    EXPECT_FALSE(taken[0].allSent) << "the end of the stream was written into what was taken";
    const auto now = host.logger->streamTimes();
    ASSERT_EQ(now.size(), 2u);
    EXPECT_TRUE(now[0].allSent);

    // Taken while the streams go on in another thread: each take is whole.
    std::atomic<bool> done{false};
    std::thread looker([&] {
        while (!done) {
            const auto times = host.logger->streamTimes();
            // The last entry may belong to a stream still under way, so it is left out. Every
            // earlier one must be complete, because the loop below drains each stream before it
            // requests the next. Writing i + 1 < size also copes with an empty list.
            for (std::size_t i = 0; i + 1 < times.size(); ++i)
                EXPECT_TRUE(times[i].allSent) << "stream " << i << " of " << times.size();
        }
    });
    // The first round serves the request made above for the whole recording; each later round
    // serves the request for sector 1 made at the end of the round before.
    for (int stream = 0; stream < 200; ++stream) {
        host.switchToDownload();
        host.drain();
        host.backToCommandSpeed();
        host.requestSectors(1, 1);
    }
    // The flag must be set before the join, or the looker would never leave its loop. Put no
    // ASSERT between the start of the thread and the join: returning with the thread unjoined
    // terminates the program.
    done = true;
    looker.join();
}

// Each stream takes the faults set for it in turn: a first read whole, a second with a stray
// byte, a third that stops short, and a fourth whole again.
TEST(LoggerEmulatorStreaming, EachStreamTakesItsOwnFaults)
{
    Host host(LoggerFamily::MK4);
    const RecordingMemory& memory = host.logger->loadRecording(threeMinutes());
    const Bytes whole = recordingBytes(memory);
    Bytes stray = whole;
    // The stray byte comes after one whole sector, at offset 256, which matches the 1 in
    // StrayStreamByte.
    stray.insert(stray.begin() + 256, 0xA5);
    LoggerFaults::StreamFaults second;
    second.stray = LoggerFaults::StrayStreamByte{1, 0xA5};
    LoggerFaults::StreamFaults third;
    third.stopAfterSectors = 2;
    // One entry is used up per stream, in order. The empty first entry holds the first place for a
    // stream without faults; the fourth stream finds the list empty.
    host.logger->faults().streamFaults = {{}, second, third};
    host.connect();
    for (const Bytes& expected : {whole, stray, Bytes(whole.begin(), whole.begin() + 512), whole}) {
        host.requestSectors(0, memory.stopSector());
        host.switchToDownload();
        EXPECT_EQ(host.drain(), expected);
        // Needed after the third stream above all: it stopped short and is still open until the
        // speed goes back.
        host.backToCommandSpeed();
    }
    EXPECT_TRUE(host.logger->faults().streamFaults.empty());
}

// The faults of the reads go to the streams the host asks for. A stream the logger starts on a
// request byte garbled into being (a battery request 'r' taken as 's', with the bytes the host
// sends next as its sectors) is one the host never read as its recording: it goes out whole, and
// the host's first read still takes the first read's faults.
TEST(LoggerEmulatorStreaming, AStreamAHostByteGarbledIntoBeingTakesNoneOfTheReadsFaults)
{
    Host host(LoggerFamily::MK4);
    const RecordingMemory& memory = host.logger->loadRecording(threeMinutes());
    const Bytes whole = recordingBytes(memory);
    Bytes stray = whole;
    stray.insert(stray.begin() + 256, 0xA5);
    LoggerFaults::StreamFaults first;
    first.stray = LoggerFaults::StrayStreamByte{1, 0xA5};
    host.logger->faults().streamFaults = {first};
    host.connect();
    // The fault names the next byte the logger will hear and the bits to flip in it: 'r' ^ 's' is
    // 0x01, which turns one into the other. It is set after connect, because the bytes sent there
    // move the count.
    host.logger->faults().hostBytes.push_back({host.logger->hostBytesHeard() + 1, 'r' ^ 's'});
    const std::uint32_t stop = memory.stopSector();
    // The request does not go through requestSectors, so DTR has to be lowered here as that method
    // would do it.
    host.link.dtrRaised = false;
    host.logger->onLineChange();
    host.send(Bytes{'r', 0, 0, 0, static_cast<std::uint8_t>(stop), static_cast<std::uint8_t>(stop >> 8),
                    static_cast<std::uint8_t>(stop >> 16)});
    host.switchToDownload();
    EXPECT_EQ(host.drain(), whole) << "the stream no one asked for";
    host.backToCommandSpeed();
    host.requestSectors(0, stop);
    host.switchToDownload();
    EXPECT_EQ(host.drain(), stray) << "the host's first read";
    host.backToCommandSpeed();
    EXPECT_TRUE(host.logger->faults().streamFaults.empty());
}

TEST(LoggerEmulatorStreaming, ARequestAbandonedBeforeTheSpeedSwitchLeavesTheLoggerInCommandMode)
{
    Host host(LoggerFamily::MK4);
    host.logger->loadRecording(threeMinutes());
    host.connect();
    host.requestSectors(0, 2);
    // Any answer here shows that the pending request no longer holds the logger. The later switch
    // of speed then finds nothing to stream.
    EXPECT_EQ(host.send("r"), (Bytes{0x00, 190}));
    host.switchToDownload();
    EXPECT_TRUE(host.drain().empty());
}

TEST(LoggerEmulatorStreaming, UnplugEndsTheStreamAndTheSession)
{
    Host host(LoggerFamily::MK4);
    host.logger->loadRecording(threeMinutes());
    host.connect();
    host.requestSectors(0, 5);
    host.switchToDownload();
    host.logger->attach(nullptr);
    // A poll with no link attached, in the middle of a stream, has to be survived.
    host.logger->onHostPoll();
    host.logger->attach(&host.link);
    // Throws away sectors sent before the unplug, so that the replies checked below stand alone.
    host.link.take();
    host.backToCommandSpeed();
    EXPECT_FALSE(host.logger->streaming());
    // The session went with the cable: "r" gets no answer until "c" has opened a new one.
    EXPECT_TRUE(host.send("r").empty());
    EXPECT_EQ(host.send("c"), Bytes{'a'});
}

TEST(LoggerEmulatorProgramming, CommitErasesTheRecording)
{
    Host host(LoggerFamily::MK4);
    host.logger->loadRecording(threeMinutes());
    host.connect();
    host.send(Bytes{'p', 1, 0, 0, 0, 0x48, 0xE2, 0x02, 0, 0xFF, 0xFF, 0xFF, 0xFF});
    // The commit is this single byte, sent apart from the settings. After it memory() is null, and
    // the stop and the record read as erased.
    host.send(Bytes{0x00});
    EXPECT_EQ(host.logger->memory(), nullptr);
    EXPECT_EQ(host.send("j"), (Bytes{0xFF, 0xFF, 0xFF}));
    const Bytes last = host.send("o");
    EXPECT_TRUE(std::all_of(last.begin(), last.begin() + 31, [](std::uint8_t b) { return b == 0xFF; }));
}

TEST(LoggerEmulatorBattery, ReadingsStayWithinTheJitter)
{
    Host host(LoggerFamily::Micro);
    host.logger->state().battery = 180;
    host.logger->state().batteryJitter = 6;
    host.connect();
    std::set<int> seen;
    for (int i = 0; i < 20; ++i) {
        const Bytes r = host.send("r");
        ASSERT_EQ(r.size(), 2u);
        EXPECT_GE(r[1], 174);
        EXPECT_LE(r[1], 186);
        seen.insert(r[1]);
    }
    // A reading that never changed would pass the range checks, so several different values are
    // required out of the 13 possible from 174 to 186.
    EXPECT_GT(seen.size(), 3u);
}

// One row of the table: the family, firmware and parameters go in, and the remaining fields are
// the sector format expected from them.
struct FormatCase {
    const char* name;
    LoggerFamily family;
    int firmware;
    RecordingParameters params;
    std::size_t payload;
    bool interleaved;
    SectorFormat::Temperature temperature;
    bool magBaro;
    bool alternating;
    bool plusOne;
};

using T = SectorFormat::Temperature;
// Neighbouring rows stand on both sides of a firmware change: 625 and 626 for the MK4's
// temperature, 451 and 452 for the Micro's alternating byte. The 8-bit rows fill 252 of the 256
// bytes with payload and carry no separate temperature.
const FormatCase kFormats[] = {
    {"MK4Plus960", LoggerFamily::MK4Plus, 960, {10, 40, 4, 1, false}, 248, true, T::Bytes250And251, false, false, false},
    {"MK4Plus960Extended", LoggerFamily::MK4Plus, 960, {10, 40, 4, 1, true}, 240, true, T::Bytes241And242, true, false, false},
    {"MK4Plus945", LoggerFamily::MK4Plus, 945, {10, 40, 4, 1, false}, 248, false, T::None, false, false, false},
    {"MK4Plus960EightBit", LoggerFamily::MK4Plus, 960, {8, 40, 4, 1, false}, 252, true, T::None, false, false, false},
    {"MK4_626", LoggerFamily::MK4, 626, {10, 20, 4, 1, false}, 248, false, T::Bytes250And251, false, false, false},
    {"MK4_625", LoggerFamily::MK4, 625, {10, 20, 4, 1, false}, 248, false, T::None, false, false, false},
    {"MK4_626EightBit", LoggerFamily::MK4, 626, {8, 20, 4, 1, false}, 252, false, T::None, false, false, false},
    {"Micro452", LoggerFamily::Micro, 452, {8, 20, 7, 0, false}, 252, false, T::None, false, true, false},
    {"Micro451", LoggerFamily::Micro, 451, {8, 20, 7, 0, false}, 252, false, T::None, false, false, false},
    {"Micro200", LoggerFamily::Micro, 200, {8, 20, 7, 0, false}, 252, false, T::None, false, false, true},
};

class FamilySectorFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FamilySectorFormat, FollowsTheFamilyAndFirmware)
{
    const FormatCase& c = GetParam();
    const auto logger = LoggerEmulator::create(c.family);
    logger->setFirmwareVersion(c.firmware);
    const SectorFormat f = logger->sectorFormat(c.params);
    EXPECT_EQ(f.payloadBytes, c.payload);
    // The group size follows from the resolution alone and so has no column: 4 bytes at 10 bits, 3
    // bytes at 8.
    EXPECT_EQ(f.bytesPerSample, c.params.bits == 10 ? 4u : 3u);
    EXPECT_EQ(f.interleavedMagnetometer, c.interleaved);
    EXPECT_EQ(f.temperature, c.temperature);
    EXPECT_EQ(f.magnetometerAndBarometer, c.magBaro);
    EXPECT_EQ(f.alternatingBatteryTemperature, c.alternating);
    EXPECT_EQ(f.runCountPlusOne, c.plusOne);
}

INSTANTIATE_TEST_SUITE_P(Families, FamilySectorFormat, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LoggerEmulatorFirmware, MagnetometerOffsetsNeedFirmware960)
{
    Host host(LoggerFamily::MK4Plus);
    host.logger->setFirmwareVersion(959);
    host.connect();
    EXPECT_TRUE(host.send("m").empty());
    // The version is raised in the middle of a session and the same command then answers, so the
    // logger looks at it for each command.
    host.logger->setFirmwareVersion(960);
    EXPECT_EQ(host.send("m").size(), 6u);
}

TEST(LoggerEmulatorFirmware, DirectSectorReadByFamilyAndFirmware)
{
    struct Case {
        LoggerFamily family;
        int firmware;
        bool answers;
    };
    const Case cases[] = {{LoggerFamily::MK4, 616, false}, {LoggerFamily::MK4, 617, true},
                          {LoggerFamily::MK4Plus, 900, true}, {LoggerFamily::Micro, 452, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        Host host(c.family);
        host.logger->setFirmwareVersion(c.firmware);
        host.logger->loadRecording(threeMinutes());
        host.connect();
        // Asks for sector 1, high byte first. A logger without the command stays silent and sends
        // no error reply.
        EXPECT_EQ(host.send(Bytes{'O', 0, 0, 1}).size(), c.answers ? protocol::kSectorBytes : 0u);
    }
}

TEST(LoggerEmulatorFaults, FallsSilentAtTheGivenCommand)
{
    Host host(LoggerFamily::MK4);
    host.logger->loadRecording(threeMinutes());
    host.connect();
    host.logger->faults().silentFromCommand = 'z';
    // The fault is already set, but commands before the given one are still answered.
    EXPECT_EQ(host.send("j").size(), 3u);
    EXPECT_TRUE(host.send("z").empty());
    EXPECT_TRUE(host.send("j").empty());
    // The silence is remembered in the faults themselves, which is why the second "j" stays
    // unanswered too.
    EXPECT_TRUE(host.logger->faults().silent);
}

}  // namespace
}  // namespace kiv::emulator
