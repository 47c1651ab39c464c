// Recordings of the families that store records instead of samples, downloaded from emulated
// loggers into real files and taken through parse, validation and analysis.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "connect/DataSources/RecordingInfo_ROQ.h"
#include "core/analysis/DiceAbsSumDiff15s.h"
#include "core/analysis/KivAnalyser.h"
#include "core/analysis/KivRangeData_Stepping.h"
#include "core/parse/DatxDataSection_KIV8.h"
#include "core/parse/DatxDataSection_ROQ3S.h"
#include "core/analysis/registerPostAnalysisTypes.h"
#include "core/ui/KivFileManager.h"
#include "emulation/emulator/LoggerEmulator_LapTAC.h"
#include "emulation/emulator/LoggerEmulator_ROQ.h"
#include "tests/connect/DataSources/OtherFamiliesFixture.h"

namespace kiv {
namespace {

using emulator::LoggerEmulator_LapTAC;
using emulator::LoggerEmulator_ROQ;
using testing_support::LoggerFamily;

// Adds the analysis to the fixture's download. analysedSection sets the handle that analyser() and
// diceEntries() look up, so it has to run before either of them is used.
class RecordFamiliesAnalysed : public testing_support::OtherFamiliesFixture {
protected:
    void SetUp() override
    {
        OtherFamiliesFixture::SetUp();
        registerPostAnalysisTypes();
        // The post analysis is asked for by its key, after the types are registered and before a
        // file is analysed, so that its entries are there for diceEntries().
        files.addPostAnalysis(DiceAbsSumDiff15s::kKey);
    }

    const std::vector<DiceAbsSumDiffEntry>& diceEntries()
    {
        // The cast to a reference throws std::bad_cast if the result under this key is of another
        // type.
        return dynamic_cast<const DiceAbsSumDiff15s&>(analyser().getPostAnalysis(DiceAbsSumDiff15s::kKey)).getEntries();
    }

    // Parses, validates and analyses the device's first downloaded file, which must be analysed by
    // `algorithm` into ranges covering the whole recording.
    template <class Section>
    const Section& analysedSection(AttachedDevice& device, const std::string& algorithm)
    {
        const std::vector<std::string> names = device.getRecordingInfo().getDownloadedFilePaths();
        EXPECT_FALSE(names.empty());
        // EXPECT_FALSE does not stop the function, and front() of an empty vector is undefined,
        // hence the empty name when nothing was downloaded.
        handle = files.addFile(out.str() + "/", names.empty() ? std::string() : names.front(), ".datx");
        files.parseValidateAnalyse(handle, "VANE", files.getDefaultParameters());
        EXPECT_TRUE(analyser().isAnalysed());
        EXPECT_EQ(analyser().getAlgorithm().name, algorithm);
        // The section stays owned by the parser inside files; the reference handed back is good
        // only as long as that parser is.
        const auto& section = dynamic_cast<const Section&>(files.getParser(handle).getDataSection());
        // The ranges are counted in tenths of a second here: a recording of 60 seconds must be
        // covered from sample 0 to 599.
        expectCovered(analyser().mainRanges, static_cast<std::uint32_t>(section.totalSeconds) * 10);
        return section;
    }

    const KivAnalyser& analyser() { return files.getAnalyser(handle); }

    // The main list covers [0, samples - 1] without a gap or an overlap.
    static void expectCovered(const KivRangeDataList_Fast& main, std::uint32_t samples)
    {
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_FALSE(main.empty());
        std::uint32_t next = 0;
        for (const auto& r : main.ranges()) {
            // next is the first sample not covered yet. A range that starts above it leaves a gap,
            // one that starts below it overlaps its predecessor.
            EXPECT_EQ(r->firstSample, next) << "type " << r->type;
            next = r->lastSample + 1;
        }
        EXPECT_EQ(next, samples);
    }

    // Adds up the step entries of the stepping ranges and skips ranges of other types. The first
    // member of an entry is its sample, which must lie inside the range that holds it, both ends
    // included.
    static std::size_t stepEvents(const KivRangeDataList_Fast& main)
    {
        std::size_t events = 0;
        for (const auto& r : main.ranges()) {
            if (const auto* stepping = dynamic_cast<const KivRangeData_Stepping*>(r.get())) {
                events += stepping->steps.size();
                for (const auto& entry : stepping->steps) {
                    EXPECT_GE(entry.first, r->firstSample);
                    EXPECT_LE(entry.first, r->lastSample);
                }
            }
        }
        return events;
    }

    KivFileManager files;
    FileHandle handle{};
};

TEST_F(RecordFamiliesAnalysed, ADownloadedRoqRecordingIsAnalysedByItsOwnAlgorithm)
{
    auto& logger = place<LoggerEmulator_ROQ>(LoggerFamily::ROQ, ConnectionManager::SLOT_ROQ);
    logger.addRecording(200);
    connectPlaced();
    AttachedDevice& device = deviceIn(ConnectionManager::SLOT_ROQ);
    auto& info = static_cast<RecordingInfo_ROQ&>(device.getRecordingInfo());
    // The test hands over the start and stop sector of each recording itself. This comes after the
    // connecting stages, because an entry is made from the device's header, and before stage 4,
    // which works on the entries.
    for (const auto& r : logger.recordings())
        info.addRecording(device.getHeader(), r.startSector, r.stopSector());
    manager->connectAllStage4_RecordingInfo();
    download();

    const auto& section = analysedSection<DatxDataSection_ROQ3S>(device, "ANALYSIS_ROQ");
    std::size_t steps = 0;
    std::size_t periods = 0;
    for (const RoqPeriodRecord& r : section.records) {
        // A record's steps count only if it has stepping time. The sum is an upper limit for the
        // step events, not their exact number.
        steps += r.steppingSeconds > 0.0f ? static_cast<std::size_t>(r.steps) : 0;
        periods += static_cast<std::size_t>(r.periods);
    }
    // One entry for each period, not for each record: a record can stand for several periods.
    EXPECT_EQ(diceEntries().size(), periods);
    // More steps than stepping samples share their samples.
    EXPECT_GT(stepEvents(analyser().mainRanges), 0u);
    EXPECT_LE(stepEvents(analyser().mainRanges), steps);
}

TEST_F(RecordFamiliesAnalysed, ADownloadedLapTacRecordingIsAnalysedByItsOwnAlgorithm)
{
    auto& logger = place<LoggerEmulator_LapTAC>(LoggerFamily::LapTAC, ConnectionManager::SLOT_LAPTAC);
    logger.loadSummaryPages(40);
    connectPlaced();
    // No entries are made by hand here, unlike for the ROQ; stage 4 follows directly on the
    // connecting stages.
    manager->connectAllStage4_RecordingInfo();
    download();

    const auto& section =
        analysedSection<DatxDataSection_KIV8>(deviceIn(ConnectionManager::SLOT_LAPTAC), "ANALYSIS_LAPTAC");
    std::size_t strides = 0;
    // An event stands for a stride of two steps, and the halving drops an odd step: 7 steps give 3
    // events. Records without posture data give none.
    for (const Kiv8SectionRecord& r : section.records)
        strides += r.postureCode != Kiv8SectionRecord::kPostureNoData ? static_cast<std::size_t>(r.steps / 2) : 0;
    EXPECT_EQ(stepEvents(analyser().mainRanges), strides);
    // Records without posture data count here too, so the number is that of all records.
    EXPECT_EQ(diceEntries().size(), section.records.size());
    // An empty list of event ranges passes as well; the loop only rules out other types.
    for (const auto& r : analyser().eventRanges.ranges())
        EXPECT_TRUE(r->type == RANGE_HAPTIC || r->type == RANGE_ENGAGEMENT);
}

}  // namespace
}  // namespace kiv
