#pragma once
// Recordings for the export tests: a short scripted recording is parsed, validated and analysed
// for real, then its day records and ranges are replaced by ones the test writes down, so an
// export sees exactly the days, postures and steps a test names.

#include <filesystem>
#include <string>
#include <vector>

#include "core/analysis/CreatorRegistries.h"
#include "core/analysis/KivRangeData_Stepping.h"
#include "core/analysis/registerPostAnalysisTypes.h"
#include "core/exports/KivExport.h"
#include "core/exports/registerExportTypes.h"
#include "core/ui/KivFileManager.h"
#include "tests/support/ScriptedRecording.h"
#include "tests/support/TempFolder.h"

namespace kiv::test {

// Analysis samples per second of the validation-only analysis.
constexpr std::uint32_t kRate = 10;
constexpr std::uint32_t kSamplesPerDay = 86'400 * kRate;

struct SceneDay {
    bool valid = true;
    bool inverted = false;
    double alignment = 1.0;
};

class ExportScene {
public:
    ExportScene()
    {
        registerPostAnalysisTypes();
        registerExportTypes();
        manager.getProcessingOptions().setAnalysisCode("VALI");
    }

    // Ten minutes of walking, analysed; `subfolder` lies below the recordings' folder.
    FileHandle addRecording(const std::string& name, const std::string& subfolder = "")
    {
        const std::filesystem::path where = recordings.path() / subfolder;
        std::filesystem::create_directories(where);
        ScriptedRecording(emulator::LoggerFamily::MK4).startingAt({2026, 3, 2, 9, 30, 0}).walking(10 * kMinute).write(
            where.string() + "/", name);
        const FileHandle handle = manager.addFile(where.string() + "/", name, ".datx");
        manager.startProcessing(handle, "ANALYSIS_VALI", manager.getDefaultParameters());
        manager.waitForProcessing();
        return handle;
    }

    // Whole days of kRate samples from `start`'s midnight; counted days from `firstCounted` on.
    void setDays(FileHandle handle, const DateTime& start, const std::vector<SceneDay>& days,
                 std::uint32_t firstCounted = 0)
    {
        ValidationAlgorithm& validation = manager.getValidator(handle).getAlgorithm();
        validation.days.clear();
        validation.ranges.sampleFrequency = kRate;
        for (std::size_t d = 0; d < days.size(); ++d) {
            DayDataCharacteristics day;
            day.firstSample = static_cast<std::uint32_t>(d) * kSamplesPerDay;
            day.lastSample = day.firstSample + kSamplesPerDay - 1;
            day.sampleFrequency = kRate;
            day.valid = days[d].valid;
            day.invertedWearCorrected = days[d].inverted;
            day.alignment = days[d].alignment;
            validation.days.push_back(day);
        }
        validation.firstCountedDay = firstCounted;
        validation.lastCountedDay = days.empty() ? 0 : static_cast<std::uint32_t>(days.size() - 1);
        KivAnalyser& analyser = manager.getAnalyser(handle);
        analyser.startDateTime = start;
        analyser.mainRanges.clear();
        analyser.transitionRanges.clear();
        analyser.eventRanges.clear();
    }

    KivAnalyser& analyser(FileHandle handle) { return manager.getAnalyser(handle); }
    void add(FileHandle handle, std::uint32_t first, std::uint32_t last, KivRangeType type)
    {
        analyser(handle).mainRanges.addRange(first, last, type);
    }
    // A stepping range with one stride entry every `stride` samples from its first sample.
    void addStepping(FileHandle handle, std::uint32_t first, std::uint32_t last, std::uint32_t stride,
                     KivRangeType type = RANGE_STEPPING)
    {
        KivRangeDataList_Fast& ranges = analyser(handle).mainRanges;
        ranges.addRange(first, last, type);
        auto& stepping = dynamic_cast<KivRangeData_Stepping&>(ranges.range(ranges.findRangeIndex(first)));
        for (std::uint32_t s = first; s <= last; s += stride)
            stepping.steps[s] = StepEvent{s, 0, 0.0f, 0};
    }
    void addTransition(FileHandle handle, std::uint32_t sample, KivRangeType type)
    {
        analyser(handle).transitionRanges.addRange(sample, sample, type);
    }

    // Runs the export of `key` for the recording into the output folder.
    void run(const std::string& key, FileHandle handle, const std::string& tag = "T1",
             const DateTime& batchStart = {2026, 3, 9, 8, 5, 7})
    {
        auto exporter = createFromRegistry(getExportRegistry(), key);
        exporter->run(manager, handle, output.path().wstring(), batchStart, tag, {});
    }
    std::vector<std::filesystem::path> outputFiles() const { return filesIn(output.path()); }
    // The text of the only file in the output folder.
    std::string onlyOutput() const
    {
        const auto files = outputFiles();
        return files.size() == 1 ? readFile(files.front()) : "expected one file, found " + std::to_string(files.size());
    }

    TempFolder recordings;
    TempFolder output;
    KivFileManager manager;
};

}  // namespace kiv::test
