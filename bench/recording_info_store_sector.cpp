// How fast a downloaded sector is decoded into a recording: a download at 2,000,000 baud
// delivers about 780 sectors a second per logger, and one job serves a whole dock.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>

#include "connect/DataSources/RecordingInfo_MK4Plus.h"
#include "connect/DataSources/RecordingInfo_Micro.h"
#include "core/parse/DatxHeader.h"

namespace {

using Sector = std::array<std::uint8_t, kiv::RecordingInfo::kSectorBytes>;

Sector mixedSector()
{
    Sector sector;
    for (std::size_t i = 0; i < sector.size(); ++i)
        sector[i] = static_cast<std::uint8_t>(i * 37 + 11);
    // A few runs among the samples.
    sector[0] = sector[1] = sector[2] = 0;
    sector[12] = sector[13] = sector[14] = 0;
    return sector;
}

template <class Info>
void storeSectors(benchmark::State& state, int deviceType, int deviceCode, int bits, int firmware, bool extended,
                  bool countersInLine = false)
{
    // A 7-day recording at 20 Hz in 8-bit sectors is about 48,000 sectors.
    constexpr int kSectorsPerRecording = 48000;
    // The mixed sector's samples, less its two empty runs: the counters run on with them, so
    // every sector is held against them.
    constexpr std::uint32_t kSamplesPerSector = 82;
    Sector sector = mixedSector();
    for (auto _ : state) {
        state.PauseTiming();
        auto info = std::make_unique<Info>();
        kiv::DatxHeader header;
        header.deviceType = deviceType;
        header.deviceCode = deviceCode;
        header.firmwareVersion = firmware;
        header.extendedPayload = extended;
        info->setup(header);
        info->getHeader(0).bitResolution = bits;
        state.ResumeTiming();
        for (int i = 0; i < kSectorsPerRecording; ++i) {
            if (countersInLine) {
                const std::uint32_t counter = kSamplesPerSector * static_cast<std::uint32_t>(i + 1) / 64;
                sector[252] = static_cast<std::uint8_t>(counter >> 16);
                sector[253] = static_cast<std::uint8_t>(counter >> 8);
                sector[254] = static_cast<std::uint8_t>(counter);
            }
            info->storeSector(0, sector);
        }
        benchmark::DoNotOptimize(info->getSampleCount(0));
    }
    state.SetItemsProcessed(state.iterations() * kSectorsPerRecording);
    state.SetBytesProcessed(state.iterations() * kSectorsPerRecording * static_cast<std::int64_t>(sector.size()));
}

void BM_StoreSector_Micro8bit(benchmark::State& state)
{
    storeSectors<kiv::RecordingInfo_Micro>(state, 7, 15, 8, 452, false);
}
BENCHMARK(BM_StoreSector_Micro8bit)->Unit(benchmark::kMillisecond);

void BM_StoreSector_Micro8bitCountersInLine(benchmark::State& state)
{
    storeSectors<kiv::RecordingInfo_Micro>(state, 7, 15, 8, 452, false, true);
}
BENCHMARK(BM_StoreSector_Micro8bitCountersInLine)->Unit(benchmark::kMillisecond);

void BM_StoreSector_MK4PlusMagnetometer(benchmark::State& state)
{
    storeSectors<kiv::RecordingInfo_MK4Plus>(state, 9, 18, 10, 960, true);
}
BENCHMARK(BM_StoreSector_MK4PlusMagnetometer)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
