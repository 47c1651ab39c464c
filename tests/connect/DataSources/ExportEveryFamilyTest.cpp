// Every export kind over a recording of each family the emulated loggers download: the batch
// processor parses, validates, analyses and exports each downloaded file, and every file an
// export writes holds rows (records, for the ".kiv" file).

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "core/analysis/DailySummaries.h"
#include "core/analysis/registerPostAnalysisTypes.h"
#include "core/exports/registerExportTypes.h"
#include "core/ui/BatchProcessor.h"
#include "core/ui/KivFileManager.h"
#include "emulation/emulator/LoggerEmulator_LapTAC.h"
#include "emulation/emulator/LoggerEmulator_ROQ.h"
#include "connect/DataSources/RecordingInfo_ROQ.h"
#include "tests/connect/DataSources/DeviceRoadFixture.h"
#include "tests/connect/DataSources/OtherFamiliesFixture.h"

namespace kiv {
namespace {

using emulator::LoggerFamily;

struct BatchResult {
    // Files an algorithm of this build could analyse; the others are noted "no analysis".
    std::set<std::string> analysed;
    // Messages the batch noted, per file.
    std::map<std::string, std::vector<std::string>> messages;
    // Lines of every written CSV file, by file name.
    std::map<std::string, std::vector<std::string>> files;
    // Length of every ".kiv" records file, by file name.
    std::map<std::string, std::uintmax_t> recordFiles;
};

// Every export key over the downloaded files of `folder`, named without their extension.
BatchResult exportEverything(const std::string& folder, const std::vector<std::string>& names,
                             const std::filesystem::path& output)
{
    registerPostAnalysisTypes();
    registerExportTypes();
    KivFileManager manager;
    manager.addPostAnalysis(DailySummaries::kKey);
    std::map<FileHandle, std::string> nameOf;
    for (const std::string& name : names)
        nameOf[manager.addFile(folder, name, ".datx")] = name;
    BatchProcessor batch(manager);
    batch.setKeepFileData(0);
    batch.setOutputFolder(output.wstring());
    batch.setBatchTag("ALL");
    batch.setExportKeys(exportTypeKeys());

    BatchResult result;
    batch.start();
    do {
        while (!batch.isPaused())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const FileHandle handle = batch.getCurrentFileHandle();
        result.messages[nameOf[handle]] = batch.getMessages();
        if (manager.getAnalyser(handle).status == AnalysisAlgorithm::kStatusOk)
            result.analysed.insert(nameOf[handle]);
    } while (batch.doNext());
    for (const auto& file : test::filesIn(output)) {
        if (file.extension() == ".kiv")
            result.recordFiles[file.filename().string()] = std::filesystem::file_size(file);
        else
            result.files[file.filename().string()] = test::splitLines(test::readFile(file));
    }
    return result;
}

// The per-recording files of `name`, by the last word of their names.
std::set<std::string> tagsOf(const BatchResult& result, const std::string& name)
{
    std::set<std::string> tags;
    for (const auto& [file, lines] : result.files) {
        if (file.rfind(name + "-", 0) == 0)
            tags.insert(file.substr(file.rfind('-') + 1, file.size() - file.rfind('-') - 5));
    }
    return tags;
}

void expectEveryFileHoldsRows(const BatchResult& result)
{
    for (const auto& [name, messages] : result.messages) {
        if (result.analysed.count(name))
            EXPECT_TRUE(messages.empty()) << name << ": " << messages.front();
        else
            EXPECT_EQ(messages, std::vector<std::string>{"no analysis"}) << name;
    }
    for (const auto& [file, lines] : result.files) {
        const std::size_t header = !lines.empty() && lines.front() == "sep=;" ? 2 : 1;
        EXPECT_GT(lines.size(), header) << file << " holds no rows";
    }
    // 36 header bytes, then whole 36-byte records.
    for (const auto& [file, length] : result.recordFiles) {
        EXPECT_GT(length, 36u) << file << " holds no records";
        EXPECT_EQ(length % 36, 0u) << file;
    }
}

const std::set<std::string> kAccelerometerTags = {
    "FullUncompressedData", "BatteryRawData",      "InclinationAM",         "RawAccelSectorData",
    "AccelSectorsSummary",  "ProcessedAccelData",  "ProcessedAccelSummary", "AccelDataUncompressed",
    "AccelDataCompressed",  "Events",              "EventsEx",              "SteppingBouts",
    "UprightBouts",         "15sEpochs",           "Epochs15s",             "DailySedentaryBouts",
};

class DockFamilies : public testing_support::DeviceRoadFixture {};

TEST_F(DockFamilies, EveryExportOverAMicroAnMK4AndAnMK4Plus)
{
    plugDockOfThree();
    connect();
    download();
    std::map<int, std::string> byCode;
    for (AttachedDevice* device : devices())
        byCode[device->getHeader().deviceCode] = device->getRecordingInfo().getDownloadedFilePaths().front();
    ASSERT_EQ(byCode.size(), 3u);
    test::TempFolder output;
    std::vector<std::string> names;
    for (const auto& [code, name] : byCode)
        names.push_back(name);
    const BatchResult result = exportEverything(out.str() + "/", names, output.path());
    expectEveryFileHoldsRows(result);

    for (const auto& [code, name] : byCode) {
        SCOPED_TRACE(name);
        std::set<std::string> expected = kAccelerometerTags;
        if (code != 15)
            expected.insert("Temperature");  // the MK4's and MK4Plus's firmware store one
        // The emulated MK4Plus records no magnetometer or barometer values: no such file.
        EXPECT_EQ(tagsOf(result, name), expected);
    }
}

class OtherFamilies : public testing_support::OtherFamiliesFixture {};

TEST_F(OtherFamilies, EveryExportOverAnmK3ALapTACAndAROQ)
{
    place<emulator::LoggerEmulator>(LoggerFamily::mK3, ConnectionManager::SLOT_MK3_B).loadRecording([] {
        emulator::RecordingSpec spec;
        spec.script.still(900, emulator::Posture::LyingBack).move(900, emulator::Posture::Standing);
        return spec;
    }());
    place<emulator::LoggerEmulator_LapTAC>(LoggerFamily::LapTAC, ConnectionManager::SLOT_LAPTAC).loadSummaryPages(12);
    auto& roq = place<emulator::LoggerEmulator_ROQ>(LoggerFamily::ROQ, ConnectionManager::SLOT_ROQ);
    roq.addRecording(100, 1);
    connectPlaced();
    AttachedDevice& roqDevice = deviceIn(ConnectionManager::SLOT_ROQ);
    for (const auto& r : roq.recordings())
        static_cast<RecordingInfo_ROQ&>(roqDevice.getRecordingInfo())
            .addRecording(roqDevice.getHeader(), r.startSector, r.stopSector());
    manager->connectAllStage4_RecordingInfo();
    download();

    const std::string mK3 = deviceIn(ConnectionManager::SLOT_MK3_B).getRecordingInfo().getDownloadedFilePaths().front();
    const std::string lapTAC = deviceIn(ConnectionManager::SLOT_LAPTAC).getRecordingInfo().getDownloadedFilePaths().front();
    const std::string roqFile = roqDevice.getRecordingInfo().getDownloadedFilePaths().front();
    test::TempFolder output;
    const BatchResult result = exportEverything(out.str() + "/", {mK3, lapTAC, roqFile}, output.path());
    expectEveryFileHoldsRows(result);
    EXPECT_EQ(tagsOf(result, mK3), kAccelerometerTags);
    // The summary families hold no accelerometer samples: at most their sensor records.
    for (AttachedDevice* device : {&deviceIn(ConnectionManager::SLOT_LAPTAC), &roqDevice}) {
        const auto parsed = readBack(*device);
        const std::string name = device->getRecordingInfo().getDownloadedFilePaths().front();
        const bool records = !parsed->getSensorData().ledFlashCounter.empty();
        std::set<std::string> expected = records ? std::set<std::string>{"BatteryRawData"} : std::set<std::string>{};
        // The LapTAC's summary records are analysed: their events and sedentary bouts.
        if (device == &deviceIn(ConnectionManager::SLOT_LAPTAC))
            expected.insert({"Events", "DailySedentaryBouts"});
        EXPECT_EQ(tagsOf(result, name), expected) << name;
    }
}

}  // namespace
}  // namespace kiv
