// The download of a seven-day 20 Hz recording through DownloadManager from an emulated logger
// at 2,000,000 baud, in virtual time (the bus gives every byte its time on the wire): the
// achieved rate against what the line carries at most, and the host CPU time it costs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/ConnectionManager.h"
#include "connect/DataSources/DeviceDownloadState.h"
#include "connect/DataSources/DownloadManager.h"
#include "emulation/EmulatedMachine.h"
#include "emulation/emulator/RecordingSpec.h"

namespace {

constexpr double kSevenDaysSeconds = 7.0 * 86400.0;
// 2,000,000 baud, 8N1: ten bits on the wire per byte.
constexpr double kLineBytesPerSecond = 2000000.0 / 10.0;
// Megabytes are binary here, 1,048,576 bytes, in both MB and cpu_ms_per_MB.
constexpr double kBytesPerMegabyte = 1024.0 * 1024.0;
constexpr std::uint32_t kSectorBytes = 256;

// Processor time of the whole process, so the emulated logger's work is counted together with the
// download's own.
double cpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

std::filesystem::path makeTemporaryFolder()
{
    // mkdtemp replaces the six X's in place, so it needs a writable string, which then holds the
    // real folder name.
    std::string pattern = (std::filesystem::temp_directory_path() / "kiv-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        return {};
    return pattern;
}

// Takes the manager through all nine stages in order. It is called before the clocks are read, so
// connecting is not part of the measured rate.
void connect(kiv::ConnectionManager& manager)
{
    manager.connectAllStage0_Attached();
    manager.connectAllStage1_FTDI();
    manager.connectAllStage2_KIV();
    manager.connectAllStage3_KIVDeviceInfo();
    manager.connectAllStage4_RecordingInfo();
    manager.connectAllStage5_FTDI();
    manager.connectAllStage6_KIV();
    manager.connectAllStage7_KIVDeviceInfo();
    manager.connectAllStage8_RecordingInfo();
}

// The counters cover only the download call. Making the recording, plugging in the logger and
// connecting fall outside them, though inside the time the library reports.
void BM_DownloadSevenDaysAt20Hz(benchmark::State& state)
{
    const std::filesystem::path folder = makeTemporaryFolder();
    for (auto _ : state) {
        kiv::emulation::EmulatedMachine machine;
        kiv::platform::VirtualClock& clock = machine.clock();
        kiv::emulator::LoggerEmulator& logger = machine.addLogger(kiv::emulator::LoggerFamily::MK4, 777);
        kiv::emulator::RecordingSpec spec;
        spec.script = kiv::emulator::SignalScript::dayLike(7, kSevenDaysSeconds);
        const kiv::emulator::RecordingMemory& memory = logger.loadRecording(spec);
        // The logger goes on the bus with its recording already loaded, before the manager looks
        // for attached devices.
        machine.bus().plug(machine.portOf(logger, 0x11));

        auto manager = std::make_unique<kiv::ConnectionManager>();
        connect(*manager);
        kiv::DownloadManager download;
        const double cpu0 = cpuSeconds();
        const auto t0 = clock.now();
        download.downloadAllDatxFiles(*manager, folder.string() + "/");
        const double virtualSeconds = std::chrono::duration<double>(clock.now() - t0).count();
        const double cpu = cpuSeconds() - cpu0;

        // Stays -1 if the manager has no device. The last device visited sets the result, which is
        // enough with one logger plugged in. It must be read before the manager is reset.
        int result = -1;
        manager->forEachDevice([&result](kiv::AttachedDevice& device) { result = device.getDownloadState(); });
        manager.reset();
        if (result != kiv::DL_STATE_SUCCESSFUL)
            state.SkipWithError("download did not succeed");

        // The size comes from the sectors in the logger's memory, not from the file written: 1,000
        // sectors count as 256,000 bytes.
        const double bytes = static_cast<double>(memory.sectorCount()) * kSectorBytes;
        state.counters["sectors"] = memory.sectorCount();
        state.counters["MB"] = bytes / kBytesPerMegabyte;
        state.counters["virtual_s"] = virtualSeconds;
        state.counters["bytes_per_s"] = bytes / virtualSeconds;
        // 256,000 bytes in 1.6 virtual seconds are 160,000 bytes per second, 80 percent of the
        // line's 200,000.
        state.counters["line_rate_pct"] = 100.0 * bytes / virtualSeconds / kLineBytesPerSecond;
        state.counters["cpu_s"] = cpu;
        state.counters["cpu_ms_per_MB"] = 1000.0 * cpu / (bytes / kBytesPerMegabyte);
    }
    std::error_code ignored;
    // Removed after the loop because the iterations share the folder; the error code keeps a
    // failed removal from throwing.
    std::filesystem::remove_all(folder, ignored);
}

// With a single iteration the counters describe one download and are not averaged.
BENCHMARK(BM_DownloadSevenDaysAt20Hz)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
