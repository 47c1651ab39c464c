// Bytes to and from the device, their timing in virtual time, and injected faults.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "emulation/ftdi/FaultyPeer.h"
#include "tests/emulation/ftdi/BusFixture.h"

namespace kiv::ftdi::emu::test {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

// Character times of 8N1 at the two speeds the loggers use, rounded up as the port does.
constexpr nanoseconds kChar19200{520834};
// Ten bits at 2,000,000 baud take exactly 5000 ns. At 19200 baud they take 520833.33 ns, which
// rounds up to the 520834 above.
constexpr nanoseconds kChar2M{5000};

class EmulatedBusTrafficTest : public BusFixture {
protected:
    // This works on the port at index 0, so a port must be plugged first; a test with a second
    // port has to set that one up itself.
    FT_HANDLE openConfigured(std::uint32_t baud, std::uint8_t latencyMs)
    {
        FT_HANDLE h = openAt(0);
        EXPECT_EQ(FT_SetBaudRate(h, baud), FT_OK);
        EXPECT_EQ(FT_SetLatencyTimer(h, latencyMs), FT_OK);
        return h;
    }
    // An ASSERT leaves only the function it stands in, which must return void. After a failure
    // here the test is marked as failed but carries on.
    void writeByte(FT_HANDLE h, std::uint8_t byte)
    {
        std::uint32_t written = 0;
        ASSERT_EQ(FT_Write(h, &byte, 1, &written), FT_OK);
        ASSERT_EQ(written, 1u);
    }
    std::vector<std::uint8_t> readAll(FT_HANDLE h)
    {
        // Asking for just the bytes already queued means the read has nothing to wait for. The
        // queue query is itself a poll, which moves the clock unless the poll cost has been set to
        // zero.
        std::vector<std::uint8_t> out(queued(h));
        std::uint32_t got = 0;
        EXPECT_EQ(FT_Read(h, out.data(), static_cast<std::uint32_t>(out.size()), &got), FT_OK);
        out.resize(got);
        return out;
    }
    // Moves the clock to `t` (never back).
    void advanceTo(platform::Clock::time_point t) { clock.advance(t - clock.now()); }
};

TEST_F(EmulatedBusTrafficTest, AnswerIsSeenAfterTheWireAndTheLatencyTimer)
{
    peer.replies['c'] = {'a'};
    bus.plug(setup(0x11, "mK4uC_1", "KIV16_x", &peer));
    FT_HANDLE h = openConfigured(19200, 2);
    // With free polls, looking at the queue does not move the clock, which the checks one
    // nanosecond either side of the deadline depend on.
    bus.setPollCost(0ns);

    const auto t0 = clock.now();
    writeByte(h, 'c');
    // The command reaches the logger one character later, the answer takes one more,
    // then waits for the latency timer.
    const auto visibleAt = t0 + 2 * kChar19200 + 2ms;
    // Two characters and the timer make 2 * 520834 + 2000000 = 3041668 ns after the write; one
    // nanosecond earlier nothing may be visible.
    advanceTo(visibleAt - 1ns);
    EXPECT_EQ(queued(h), 0u);
    advanceTo(visibleAt);
    EXPECT_EQ(queued(h), 1u);
    EXPECT_EQ(readAll(h), std::vector<std::uint8_t>{'a'});
    EXPECT_EQ(queued(h), 0u);
}

// A peer that answers late may hand its bytes over only at the host's next call, long after it
// sent them: they went onto the wire when it sent them, and the host sees them at once.
TEST_F(EmulatedBusTrafficTest, BytesHandedOverLateAreTimedFromWhenTheyWereSent)
{
    bus.plug(setup(0x11, "mK4uC_1", "KIV16_x", &peer));
    FT_HANDLE h = openConfigured(19200, 2);
    bus.setPollCost(0ns);
    const std::vector<std::uint8_t> reply{1, 2, 3, 4};

    const auto sentAt = clock.now();
    clock.advance(1s);
    // Four characters take about 2.1 ms and the timer 2 ms, so bytes dated a second back are long
    // due and are counted without any further wait.
    peer.link()->sendSentAt(sentAt, reply.data(), reply.size());
    EXPECT_EQ(queued(h), 4u) << "bytes sent a second ago are still on the wire";

    // Sent a moment ago: on the wire from then. The latency timer runs from the first byte's
    // arrival, and all four have arrived when it ends.
    const auto justNow = clock.now() - 1ms;
    // Counted from the sending time, the fourth byte is in after 2083336 ns and the timer ends at
    // 2520834 ns. As 1 ms has already passed, the wait from now is 1520834 ns.
    peer.link()->sendSentAt(justNow, reply.data(), reply.size());
    const auto visibleAt = justNow + kChar19200 + 2ms;
    advanceTo(visibleAt - 1ns);
    // The first four bytes are deliberately left unread, so the count goes from 4 to 8.
    EXPECT_EQ(queued(h), 4u);
    advanceTo(visibleAt);
    EXPECT_EQ(queued(h), 8u);
}

// A packet carries 62 data bytes, so the answer of 100 splits into a full packet and 38 more. The
// timer of 16 ms is far longer than the 310 us the first 62 need, so only a full packet explains
// their early arrival.
TEST_F(EmulatedBusTrafficTest, FullPacketsGoAheadOfTheLatencyTimer)
{
    peer.replies['x'] = std::vector<std::uint8_t>(100, 0x55);
    bus.plug(setup(0x11, "mK4uC_1", "KIV16_x", &peer));
    FT_HANDLE h = openConfigured(2000000, 16);
    bus.setPollCost(0ns);

    const auto t0 = clock.now();
    writeByte(h, 'x');
    // The answer starts once the command byte has crossed the wire, one character after the write.
    const auto burst = t0 + kChar2M;
    advanceTo(burst + 62 * kChar2M - 1ns);
    EXPECT_EQ(queued(h), 0u);
    advanceTo(burst + 62 * kChar2M);
    EXPECT_EQ(queued(h), 62u);
    // The other 38 wait for the timer, which started when the 63rd arrived.
    advanceTo(burst + 63 * kChar2M + 16ms - 1ns);
    EXPECT_EQ(queued(h), 62u);
    advanceTo(burst + 63 * kChar2M + 16ms);
    EXPECT_EQ(queued(h), 100u);
}

TEST_F(EmulatedBusTrafficTest, BaudChangeRetimesBytesStillOnTheWire)
{
    peer.replies['x'] = std::vector<std::uint8_t>(10, 1);
    bus.plug(setup(0x11, "mK4uC_1", "KIV16_x", &peer));
    FT_HANDLE h = openConfigured(19200, 2);
    bus.setPollCost(0ns);

    const auto t0 = clock.now();
    writeByte(h, 'x');
    const auto burst = t0 + kChar19200;
    // Three bytes have arrived by now and seven are still to come, so the change of speed falls in
    // the middle of the answer.
    advanceTo(burst + 3 * kChar19200 + 10us);
    ASSERT_EQ(FT_SetBaudRate(h, 2000000), FT_OK);
    // At 19200 baud only four bytes would be in by the time the first packet goes; after
    // the switch the last seven take 35 us.
    advanceTo(burst + kChar19200 + 2ms);
    EXPECT_EQ(queued(h), 10u);
}

// The values 0 to 199 are all different, so a lost, doubled or swapped byte shows in the
// comparison. 200 characters take about 104 ms at 19200 baud, well within the second allowed.
TEST_F(EmulatedBusTrafficTest, EchoKeepsOrderAcrossManyWrites)
{
    peer.echo = true;
    bus.plug(setup(0x11, "mK4uC_1", "KIV16_x", &peer));
    FT_HANDLE h = openConfigured(19200, 2);
    std::vector<std::uint8_t> sent;
    for (int i = 0; i < 200; ++i) {
        sent.push_back(static_cast<std::uint8_t>(i));
        writeByte(h, static_cast<std::uint8_t>(i));
    }
    clock.advance(1s);
    EXPECT_EQ(readAll(h), sent);
    EXPECT_EQ(bus.status(1).bytesWritten, 200u);
    EXPECT_EQ(bus.status(1).bytesRead, 200u);
}

TEST_F(EmulatedBusTrafficTest, AnswerToTheLastByteOfAWriteStartsWhenThatByteHasArrived)
{
    peer.replies['2'] = {'r'};
    bus.plug(setup(0x11, "mK4uC_1", "KIV16_x", &peer));
    FT_HANDLE h = openConfigured(19200, 2);
    bus.setPollCost(0ns);
    // Only the second byte has a reply. Two characters out and one back make three before the
    // timer starts; an answer timed from the first byte would show up one character too early.
    const std::uint8_t command[] = {'w', '2'};
    const auto t0 = clock.now();
    std::uint32_t written = 0;
    ASSERT_EQ(FT_Write(h, command, 2, &written), FT_OK);
    const auto visibleAt = t0 + 3 * kChar19200 + 2ms;
    advanceTo(visibleAt - 1ns);
    EXPECT_EQ(queued(h), 0u);
    advanceTo(visibleAt);
    EXPECT_EQ(queued(h), 1u);
}

// The poll cost is left at its default, so each look at the queue moves the clock a little.
// Without that, a loop that polls and never sleeps would wait forever for the answer.
TEST_F(EmulatedBusTrafficTest, PollingWithoutSleepingStillMovesTime)
{
    peer.replies['c'] = {'a'};
    bus.plug(setup(0x11, "mK4uC_1", "KIV16_x", &peer));
    FT_HANDLE h = openConfigured(19200, 2);
    const auto t0 = clock.now();
    writeByte(h, 'c');
    int polls = 0;
    // The limit turns a clock that stands still into a failed check instead of a test that hangs.
    while (queued(h) == 0 && polls < 100000)
        ++polls;
    EXPECT_EQ(queued(h), 1u);
    EXPECT_GE(since(t0), 2 * kChar19200 + 2ms);
    // The slack of two polls covers the one that first saw the byte, which may overshoot the
    // deadline, and the extra query just above.
    EXPECT_LT(since(t0), 2 * kChar19200 + 2ms + 2 * EmulatedBus::kDefaultPollCost);
    EXPECT_GT(peer.polls, 100);
}

TEST_F(EmulatedBusTrafficTest, ReadOfMoreThanIsThereWaitsForTheTimeoutAndReturnsWhatCame)
{
    peer.replies['c'] = {'a'};
    bus.plug(setup(0x11, "mK4uC_1", "KIV16_x", &peer));
    FT_HANDLE h = openConfigured(19200, 2);
    ASSERT_EQ(FT_SetTimeouts(h, 100, 100), FT_OK);
    writeByte(h, 'c');
    const auto t0 = clock.now();
    std::uint8_t buffer[5] = {};
    // The count starts at a value no read of five bytes can give, so a driver that left it
    // untouched would be noticed.
    std::uint32_t got = 99;
    ASSERT_EQ(FT_Read(h, buffer, 5, &got), FT_OK);
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(buffer[0], 'a');
    // The byte is there after about 3 ms, but the read keeps waiting for the other four until its
    // 100 ms are over. It then returns FT_OK with a short count, so callers have to check the
    // count too.
    EXPECT_GE(since(t0), 100ms);
    EXPECT_LT(since(t0), 102ms);
}

TEST_F(EmulatedBusTrafficTest, PurgeDropsEverythingNotYetReadAndTellsThePeer)
{
    peer.replies['x'] = std::vector<std::uint8_t>(300, 7);
    bus.plug(setup(0x11, "mK4uC_1", "KIV16_x", &peer));
    FT_HANDLE h = openConfigured(19200, 2);
    writeByte(h, 'x');
    // 300 bytes need about 156 ms at this speed. After 20 ms some are readable and the rest are
    // still on the wire, so the purge has both kinds to drop.
    clock.advance(20ms);
    ASSERT_GT(queued(h), 0u);
    ASSERT_EQ(FT_Purge(h, FT_PURGE_RX | FT_PURGE_TX), FT_OK);
    EXPECT_EQ(queued(h), 0u);
    EXPECT_EQ(peer.link()->pendingToHost(), 0u);
    clock.advance(1s);
    EXPECT_EQ(queued(h), 0u) << "bytes that were still on the wire are gone too";
    EXPECT_EQ(peer.purges, 1);
    ASSERT_EQ(FT_Purge(h, FT_PURGE_TX), FT_OK);
    EXPECT_EQ(peer.purges, 1) << "a transmit purge holds nothing for the device";
}

TEST_F(EmulatedBusTrafficTest, InjectedFailuresHitTheChosenCallsAndPortsOnly)
{
    bus.plug(setup(0x11, "mK4uC_1", "KIV16_x", &peer));
    const PortId second = bus.plug(setup(0x12, "mK4uC_2", "KIV16_x", &otherPeer));
    FT_HANDLE a = openAt(0);
    FT_HANDLE b = openAt(1);
    // The last two arguments limit the failure to one call and to the second port. Where the count
    // is left out, a single call fails, as the Close below shows.
    bus.failNext(DriverCall::SetBaudRate, FT_IO_ERROR, 1, second);
    bus.failNext(DriverCall::EeRead, FT_EEPROM_READ_FAILED);
    bus.failNext(DriverCall::ListDeviceCount, FT_OTHER_ERROR, 2);

    EXPECT_EQ(FT_SetBaudRate(a, 19200), FT_OK);
    EXPECT_EQ(FT_SetBaudRate(b, 19200), FT_IO_ERROR);
    // The injected failure replaces the call and leaves no trace of it: the port keeps its default
    // speed until the repeat succeeds.
    EXPECT_EQ(bus.status(second).settings.baudRate, PortSettings::kDefaultBaudRate);
    EXPECT_EQ(FT_SetBaudRate(b, 19200), FT_OK);

    FT_PROGRAM_DATA data;
    EXPECT_EQ(FT_EE_Read(a, &data), FT_EEPROM_READ_FAILED);

    std::uint32_t count = 0;
    EXPECT_EQ(FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OTHER_ERROR);
    EXPECT_EQ(FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OTHER_ERROR);
    EXPECT_EQ(deviceCount(), 2u);
    // Failed calls are counted too: two failing counts and the good one make three, as do one
    // speed change on the first port and two on the second.
    EXPECT_EQ(bus.callCount(DriverCall::ListDeviceCount), 3u);
    EXPECT_EQ(bus.callCount(DriverCall::SetBaudRate), 3u);

    bus.failNext(DriverCall::Close, FT_IO_ERROR);
    EXPECT_EQ(FT_Close(a), FT_IO_ERROR);
    EXPECT_TRUE(bus.status(1).open) << "a failed close leaves the port open";
    EXPECT_EQ(FT_Close(a), FT_OK);
}

TEST_F(EmulatedBusTrafficTest, ShortReadsReturnFewerBytesThanAsked)
{
    peer.replies['x'] = std::vector<std::uint8_t>(10, 3);
    bus.plug(setup(0x11, "mK4uC_1", "KIV16_x", &peer));
    FT_HANDLE h = openConfigured(19200, 2);
    writeByte(h, 'x');
    clock.advance(100ms);
    // The limit covers one read and loses nothing. The first returns 4 of the 10 bytes, and the
    // second gets the remaining 6, more than the limit would have let through.
    bus.limitNextReads(4);
    std::uint8_t buffer[10];
    std::uint32_t got = 0;
    ASSERT_EQ(FT_Read(h, buffer, 10, &got), FT_OK);
    EXPECT_EQ(got, 4u);
    ASSERT_EQ(FT_Read(h, buffer, 6, &got), FT_OK);
    EXPECT_EQ(got, 6u);
}

TEST_F(EmulatedBusTrafficTest, CountChangesInTheMiddleOfAnEnumeration)
{
    bus.plug(setup(0x11, "mK4uC_1"));
    bus.plug(setup(0x12, "mK4uC_2"));
    const PortId third = bus.plug(setup(0x13, "mK4uC_3"));
    // The action runs before the second count is worked out, so that very call already reports two
    // ports. It may change the bus from inside a driver call.
    bus.onCall(DriverCall::ListDeviceCount, 2, [third](EmulatedBus& b) { b.unplug(third); });
    EXPECT_EQ(deviceCount(), 3u);
    EXPECT_EQ(deviceCount(), 2u);
}

// Keeps a long answer flowing: tops the wire up whenever the host looks.
class StreamingPeer final : public SerialPeer {
public:
    void onHostByte(std::uint8_t) override { streaming = true; }
    void onHostPoll() override
    {
        // Topping up only below 4096 pending bytes keeps the backlog under 8192, however often the
        // host polls.
        if (streaming && link_->pendingToHost() < kChunk) {
            std::vector<std::uint8_t> chunk(kChunk);
            for (auto& byte : chunk)
                byte = next++;
            link_->send(chunk.data(), chunk.size());
        }
    }
    static constexpr std::size_t kChunk = 4096;
    bool streaming = false;
    // This wraps from 255 to 0, so the stream is one unbroken count that a reader can check with a
    // byte counter of its own.
    std::uint8_t next = 0;
};

TEST_F(EmulatedBusTrafficTest, UnplugInTheMiddleOfATransfer)
{
    // This peer is a local and goes before the fixture's machine does, so it has to be unplugged
    // by then; the action set below does that in the middle of the transfer.
    StreamingPeer streamer;
    const PortId id = bus.plug(setup(0x11, "mK4uCp_1", "KIV18_x", &streamer));
    FT_HANDLE h = openConfigured(2000000, 2);
    writeByte(h, 's');
    // The port goes during the 50th read, which therefore fails, leaving 49 whole sectors, or
    // 12544 bytes, that must have arrived in order.
    bus.onCall(DriverCall::Read, 50, [id](EmulatedBus& b) { b.unplug(id); });
    std::uint8_t expected = 0;
    std::uint8_t sector[256];
    FT_STATUS status = FT_OK;
    int sectors = 0;
    while (status == FT_OK) {
        std::uint32_t n = 0;
        status = FT_GetQueueStatus(h, &n);
        // After continue the loop condition is tested again: an error ends the loop, and a queue
        // still short of a sector leads to another poll, which moves the clock on.
        if (status != FT_OK || n < sizeof sector)
            continue;
        std::uint32_t got = 0;
        status = FT_Read(h, sector, sizeof sector, &got);
        if (status != FT_OK)
            break;
        ASSERT_EQ(got, sizeof sector);
        for (const std::uint8_t byte : sector)
            ASSERT_EQ(byte, expected++);
        ++sectors;
    }
    EXPECT_EQ(status, FT_IO_ERROR);
    EXPECT_EQ(sectors, 49);
    EXPECT_EQ(deviceCount(), 0u);
    EXPECT_EQ(FT_Close(h), FT_OK);
}

TEST_F(EmulatedBusTrafficTest, SilentAndLateDevices)
{
    peer.replies['c'] = {'a'};
    otherPeer.replies['c'] = {'K'};
    // The wrappers stand between the port and the scripted peers, so what a peer received and what
    // the host sees can be checked separately.
    FaultyPeer silent(peer);
    FaultyPeer late(otherPeer);
    silent.setSilent(true);
    late.setAnswerDelay(500ms);
    bus.plug(setup(0x11, "mK4uC_1", "KIV16_x", &silent));
    bus.plug(setup(0x12, "mK4uC_2", "KIV16_x", &late));
    FT_HANDLE quiet = openConfigured(19200, 2);
    FT_HANDLE slow = openAt(1);
    ASSERT_EQ(FT_SetBaudRate(slow, 19200), FT_OK);
    ASSERT_EQ(FT_SetLatencyTimer(slow, 2), FT_OK);

    writeByte(quiet, 'c');
    writeByte(slow, 'c');
    EXPECT_EQ(peer.received, std::vector<std::uint8_t>{'c'}) << "a silent device still hears";
    clock.advance(400ms);
    EXPECT_EQ(queued(slow), 0u);
    // This brings the total to 600 ms, past the delay of 500, but the late answer is handed over
    // only when the host polls. It then needs one character and the timer, about 2.5 ms, which the
    // next 3 ms cover.
    clock.advance(200ms);
    EXPECT_EQ(queued(slow), 0u) << "released by this poll, then on the wire";
    clock.advance(3ms);
    EXPECT_EQ(queued(slow), 1u);
    clock.advance(10s);
    EXPECT_EQ(queued(quiet), 0u);
    // Unplug before the wrappers go out of scope.
    bus.unplug(1);
    bus.unplug(2);
}

TEST_F(EmulatedBusTrafficTest, JobThreadStreamsWhileAnotherThreadPollsEvery200Ms)
{
    StreamingPeer streamer;
    const PortId id = bus.plug(setup(0x11, "mK4uCp_1", "KIV18_x", &streamer));
    FT_HANDLE h = openConfigured(2000000, 2);
    writeByte(h, 's');
    const auto t0 = clock.now();
    std::atomic<std::uint64_t> bytes{0};
    std::atomic<bool> started{false};
    // This is a plain variable because only the job thread touches it while it runs; the test
    // reads it after the join. The byte count and the start flag are atomic.
    FT_STATUS last = FT_OK;
    std::thread job([&] {
        std::vector<std::uint8_t> buffer(65536);
        while (last == FT_OK) {
            std::uint32_t n = 0;
            last = FT_GetQueueStatus(h, &n);
            started = true;
            if (last != FT_OK || n == 0)
                continue;
            std::uint32_t got = 0;
            // Asking for no more than is queued, or than the buffer holds, keeps the read from
            // waiting for its timeout.
            last = FT_Read(h, buffer.data(), std::min<std::uint32_t>(n, 65536), &got);
            bytes += got;
        }
    });
    // The sleeps below must not begin before the job has made its first call, or virtual time
    // could pass with nobody reading.
    while (!started)
        std::this_thread::yield();
    for (int polls = 0; polls < 5; ++polls)
        platform::sleepFor(200ms);
    // The unplug is what ends the job: its next call fails and its loop stops. It has to come
    // before the join, which would otherwise never return.
    bus.unplug(id);
    job.join();
    EXPECT_EQ(last, FT_IO_ERROR);
    // About a second at 200,000 bytes a second (the unplug may wait a while for the bus lock
    // while the job polls on), never faster than the wire.
    const double seconds = std::chrono::duration<double>(since(t0)).count();
    EXPECT_GE(seconds, 1.0);
    EXPECT_GT(bytes.load(), 195000u) << "a poller running ahead of the job would leave it almost nothing";
    EXPECT_LE(static_cast<double>(bytes.load()), seconds * 200000);
}

}  // namespace
}  // namespace kiv::ftdi::emu::test
