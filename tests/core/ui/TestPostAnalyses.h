#pragma once
// Post-analyses and an export that misbehave on request, registered under test keys, to drive
// the failure paths of the file manager and the batch processor.

#include <atomic>
#include <thread>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/analysis/CreatorRegistries.h"
#include "core/analysis/PostAnalysis.h"
#include "core/analysis/UniqueCreator.h"
#include "core/exports/KivExport.h"
#include "core/parse/DatxFileParser.h"
#include "core/ui/KivFileManager.h"

namespace kiv::test {

// Throws from the analysis task of the file named by `failingFile`.
class ThrowingPostAnalysis : public PostAnalysis {
public:
    static constexpr const char* kKey = "PA_TEST_THROWS";
    static inline std::string failingFile;

    using PostAnalysis::PostAnalysis;
    void run(const DatxFileParser& parser, const DatxFileValidator&, const KivAnalyser&) override
    {
        if (parser.getName() == failingFile)
            throw std::runtime_error("post-analysis broke");
    }
    void reset() override {}
};

// Holds the analysis task until released.
class WaitingPostAnalysis : public PostAnalysis {
public:
    static constexpr const char* kKey = "PA_TEST_WAITS";
    static inline std::atomic<bool> released{true};

    using PostAnalysis::PostAnalysis;
    void run(const DatxFileParser&, const DatxFileValidator&, const KivAnalyser&) override
    {
        while (!released.load())
            std::this_thread::yield();
    }
    void reset() override {}
};

// Notes every run; throws for the file named by `failingFile`.
class RecordingExport : public KivExport {
public:
    static constexpr const char* kKey = "EXPORT_TEST_RECORDS";
    static inline std::vector<std::wstring> folders;
    static inline std::string failingFile;

    using KivExport::KivExport;
    void run(KivFileManager& manager, FileHandle handle, const std::wstring& outputFolder, const DateTime&,
             const std::string&, const ExportParameters&) override
    {
        folders.push_back(outputFolder);
        if (manager.getParser(handle).getName() == failingFile)
            throw std::runtime_error("export broke");
    }
    bool canExport(KivFileManager&, FileHandle) override { return true; }
};

// The test keys, registered while this lives: a test that runs after it in the same process
// (a shard, another order of the tests) meets only the program's own keys in the registries.
class TestCreators {
public:
    TestCreators()
    {
        registerCreator(getPostAnalysisRegistry(), ThrowingPostAnalysis::kKey,
                        std::make_unique<UniqueCreator<ThrowingPostAnalysis, PostAnalysis>>());
        registerCreator(getPostAnalysisRegistry(), WaitingPostAnalysis::kKey,
                        std::make_unique<UniqueCreator<WaitingPostAnalysis, PostAnalysis>>());
        registerCreator(getExportRegistry(), RecordingExport::kKey,
                        std::make_unique<UniqueCreator<RecordingExport, KivExport>>());
    }
    ~TestCreators()
    {
        getPostAnalysisRegistry().erase(ThrowingPostAnalysis::kKey);
        getPostAnalysisRegistry().erase(WaitingPostAnalysis::kKey);
        getExportRegistry().erase(RecordingExport::kKey);
    }
    TestCreators(const TestCreators&) = delete;
    TestCreators& operator=(const TestCreators&) = delete;
};

}  // namespace kiv::test
