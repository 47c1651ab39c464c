// The range list at the sizes of a long recording: ranges added in sample order as the
// algorithms add them, interval selections on a filled list, and finding samples that lie in
// gaps near its end. Items per second stay flat across sizes when appending is O(1) and a
// selection costs O(log n + k).

#include <benchmark/benchmark.h>

#include <random>

#include "core/analysis/KivRangeDataList_Fast.h"
#include "core/analysis/RangeTypeRegistration.h"

namespace {

using kiv::KivRangeDataList_Fast;
using kiv::KivRangeType;

constexpr std::uint32_t kRangeLength = 10;

// Alternating types so that neighbours stay apart: ten samples each, a one-sample gap after
// every fourth range.
void fillInOrder(KivRangeDataList_Fast& list, std::int64_t count)
{
    std::uint32_t first = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        const auto type = i % 2 == 0 ? kiv::RANGE_SEDENTARY : kiv::RANGE_UPRIGHT;
        list.addRange(first, first + kRangeLength - 1, type);
        first += kRangeLength + (i % 4 == 3 ? 1 : 0);
    }
}

void OrderedInserts(benchmark::State& state)
{
    kiv::registerAnalyserRangeTypes();
    for (auto _ : state) {
        KivRangeDataList_Fast list;
        fillInOrder(list, state.range(0));
        benchmark::DoNotOptimize(list.count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(OrderedInserts)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// 100,000 selections of about ten ranges each, copying attributes.
void IntervalSelections(benchmark::State& state)
{
    kiv::registerAnalyserRangeTypes();
    KivRangeDataList_Fast list;
    fillInOrder(list, state.range(0));
    const std::uint32_t end = list.lastSampleNumber();
    std::mt19937 random(3);
    std::uniform_int_distribution<std::uint32_t> start(0, end);
    std::vector<std::uint32_t> firsts(100'000);
    for (auto& f : firsts)
        f = start(random);
    std::size_t copied = 0;
    for (auto _ : state) {
        KivRangeDataList_Fast out;
        for (const auto first : firsts) {
            list.selectRanges(first, first + 10 * kRangeLength, out, true);
            copied += out.count();
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(firsts.size()));
    state.counters["ranges_per_selection"] =
        static_cast<double>(copied) / static_cast<double>(state.iterations() * firsts.size());
}
BENCHMARK(IntervalSelections)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// Samples in the one-sample gaps of the last thousand ranges.
void FindInGapsNearTheEnd(benchmark::State& state)
{
    kiv::registerAnalyserRangeTypes();
    KivRangeDataList_Fast list;
    fillInOrder(list, state.range(0));
    std::vector<std::uint32_t> gaps;
    for (std::size_t i = list.count() - 1000; i + 1 < list.count(); ++i)
        if (list.range(i).lastSample + 1 < list.range(i + 1).firstSample)
            gaps.push_back(list.range(i).lastSample + 1);
    for (auto _ : state) {
        for (const auto s : gaps) {
            try {
                benchmark::DoNotOptimize(list.findRangeIndex(s));
            } catch (const KivRangeDataList_Fast::RangeDoesntExist&) {
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(gaps.size()));
}
BENCHMARK(FindInGapsNearTheEnd)->Arg(10'000)->Arg(1'000'000);

}  // namespace

BENCHMARK_MAIN();
