// How fast the emulated driver streams a long recording at the download speed, in virtual
// time against the CPU time it costs: the emulator must never be what holds a download back.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <vector>

#include "emulation/EmulatedMachine.h"
#include "emulation/ftdi/EmulatedPeer.h"
#include "platform/ftdi/Ftdi.h"

namespace {

using kiv::ftdi::emu::EmulatedBus;
using kiv::ftdi::emu::PortSetup;
using kiv::ftdi::emu::SerialPeer;

// Seven days at 20 Hz, three 8-bit axes a sample.
constexpr std::uint64_t kRecordingBytes = 7ull * 86400 * 20 * 3;
constexpr std::uint32_t kDownloadBaud = 2000000;
constexpr std::uint8_t kDownloadLatencyMs = 2;
constexpr std::uint32_t kSectorBytes = 256;
constexpr std::uint8_t kStartStreaming = 's';

// Sends the recording as fast as the wire takes it, generated a chunk at a time when the
// host looks, so the whole recording never sits in memory.
class StreamingPeer final : public SerialPeer {
public:
    explicit StreamingPeer(std::uint64_t total) : total_(total), chunk_(kChunk) {}

    void onHostByte(std::uint8_t byte) override { streaming_ = streaming_ || byte == kStartStreaming; }
    void onHostPoll() override
    {
        if (!streaming_ || sent_ == total_ || link_->pendingToHost() >= kChunk)
            return;
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, total_ - sent_));
        for (std::size_t i = 0; i < n; ++i)
            chunk_[i] = static_cast<std::uint8_t>(sent_ + i);
        link_->send(chunk_.data(), n);
        sent_ += n;
    }

private:
    static constexpr std::size_t kChunk = 64 * 1024;
    std::uint64_t total_;
    std::uint64_t sent_ = 0;
    bool streaming_ = false;
    std::vector<std::uint8_t> chunk_;
};

double cpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// wholeSectors: take one complete 256-byte sector whenever one is there, as the download
// loop does; otherwise take whatever is queued.
void streamRecording(benchmark::State& state, bool wholeSectors)
{
    for (auto _ : state) {
        // Declared before the machine: the peer must outlive the port it is plugged into.
        StreamingPeer peer(kRecordingBytes);
        kiv::emulation::EmulatedMachine machine;
        kiv::platform::VirtualClock& clock = machine.clock();
        EmulatedBus& bus = machine.bus();
        PortSetup setup;
        setup.locationId = 0x11;
        setup.serialNumber = "mK4uCp_000001";
        setup.description = "KIV18_bench";
        setup.peer = &peer;
        bus.plug(setup);

        FT_HANDLE h = nullptr;
        FT_Open(0, &h);
        FT_SetBaudRate(h, kDownloadBaud);
        FT_SetLatencyTimer(h, kDownloadLatencyMs);
        FT_SetFlowControl(h, FT_FLOW_DTR_DSR, 0x11, 0x13);
        FT_SetDtr(h);
        std::uint32_t written = 0;
        FT_Write(h, &kStartStreaming, 1, &written);

        std::vector<std::uint8_t> buffer(1 << 20);
        std::uint64_t received = 0;
        std::uint64_t polls = 0;
        std::uint8_t expected = 0;
        bool intact = true;
        const auto t0 = clock.now();
        const double cpu0 = cpuSeconds();
        while (received < kRecordingBytes) {
            std::uint32_t queued = 0;
            ++polls;
            if (FT_GetQueueStatus(h, &queued) != FT_OK)
                break;
            const std::uint32_t want =
                wholeSectors ? (queued >= kSectorBytes ? kSectorBytes : 0)
                             : std::min<std::uint32_t>(queued, static_cast<std::uint32_t>(buffer.size()));
            if (want == 0)
                continue;
            std::uint32_t got = 0;
            if (FT_Read(h, buffer.data(), want, &got) != FT_OK)
                break;
            for (std::uint32_t i = 0; i < got; ++i)
                intact = intact && buffer[i] == expected++;
            received += got;
        }
        const double cpu = cpuSeconds() - cpu0;
        const double virtualSeconds = std::chrono::duration<double>(clock.now() - t0).count();
        FT_Close(h);
        if (received != kRecordingBytes || !intact)
            state.SkipWithError("stream incomplete or corrupted");

        state.counters["bytes"] = static_cast<double>(received);
        state.counters["virtual_s"] = virtualSeconds;
        state.counters["cpu_s"] = cpu;
        state.counters["polls"] = static_cast<double>(polls);
        state.counters["bytes_per_cpu_s"] = static_cast<double>(received) / cpu;
        state.counters["virtual_per_cpu"] = virtualSeconds / cpu;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(kRecordingBytes) * state.iterations());
}

void BM_StreamSevenDaysBySector(benchmark::State& state) { streamRecording(state, true); }
void BM_StreamSevenDaysWholeQueue(benchmark::State& state) { streamRecording(state, false); }

BENCHMARK(BM_StreamSevenDaysBySector)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_StreamSevenDaysWholeQueue)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
