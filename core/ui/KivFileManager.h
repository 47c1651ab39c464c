#pragma once
// The recording files of one verification batch. Every file gets a handle that no other file of
// the process ever gets, and its own parser, validator, analyser and timing; one file at a time
// is parsed, validated and analysed on a background task.
//
// The owner adds files and post-analysis keys and changes the options only while no task runs;
// during a task it may read getProgress, which is safe against the task.

#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/analysis/AlgorithmParams.h"
#include "core/analysis/FileTiming.h"
#include "core/analysis/KivAnalyser.h"
#include "core/parse/DatxFileParser.h"
#include "core/ui/ProcessingOptions.h"
#include "core/validate/DatxFileValidator.h"

namespace kiv {

using FileHandle = std::uint32_t;

class KivFileManager {
public:
    class InvalidListIndex : public std::runtime_error {
    public:
        InvalidListIndex() : std::runtime_error("Tried to retrieve handle for invalid list index") {}
    };
    class InvalidPostAnalysisType : public std::runtime_error {
    public:
        InvalidPostAnalysisType() : std::runtime_error("Tried to add an invalid post analysis type") {}
    };

    KivFileManager();
    KivFileManager(const KivFileManager&) = delete;
    KivFileManager& operator=(const KivFileManager&) = delete;
    // Waits for a running task first.
    ~KivFileManager();

    // `folder` ends with its separator; texts in UTF-8. The file is not opened.
    FileHandle addFile(const std::string& folder, const std::string& name, const std::string& extension);
    FileHandle addFile(const std::wstring& folder, const std::wstring& name, const std::wstring& extension);
    FileHandle createNewHandle();
    // Deletes every file's objects; the keys, options and the handle counter stay.
    void clear();

    std::size_t getFileCount() const { return parsers_.size(); }
    FileHandle getFileHandleFromListIndex(std::uint32_t index) const;
    // The handle's object, or the default one for a handle not held.
    DatxFileParser& getParser(FileHandle handle);
    DatxFileValidator& getValidator(FileHandle handle);
    KivAnalyser& getAnalyser(FileHandle handle);
    FileTiming& getFileTiming(FileHandle handle);
    const DatxFileParser& getParser(FileHandle handle) const;
    const DatxFileValidator& getValidator(FileHandle handle) const;
    const KivAnalyser& getAnalyser(FileHandle handle) const;

    // 0 to 1 over parse, validation and analysis of the file.
    double getProgress(FileHandle handle) const;
    // Keep mode 0 frees the file's data; its handle keeps its place.
    void releaseFileData(FileHandle handle, std::int32_t keepMode);
    void addPostAnalysis(const std::string& key);
    const std::vector<std::string>& getPostAnalysisKeys() const { return postAnalysisKeys_; }

    // Starts the task unless one runs; a second start is ignored.
    void startProcessing(FileHandle handle, const std::string& analysisKey, const AlgorithmParams& params);
    // Waits for the task and rethrows what ended it.
    void waitForProcessing();
    bool isProcessing() const { return running_; }
    void parseValidateAnalyse(FileHandle handle, const std::string& analysisKey, const AlgorithmParams& params);
    void updateTiming(FileHandle handle);

    ProcessingOptions& getProcessingOptions() { return options_; }
    const ProcessingOptions& getProcessingOptions() const { return options_; }
    AlgorithmParams& getDefaultParameters() { return *defaultParameters_; }
    const std::wstring& getRootFolder() const { return rootFolder_; }

private:
    std::map<FileHandle, std::unique_ptr<DatxFileParser>> parsers_;
    std::map<FileHandle, std::unique_ptr<DatxFileValidator>> validators_;
    std::map<FileHandle, std::unique_ptr<KivAnalyser>> analysers_;
    std::map<FileHandle, std::unique_ptr<FileTiming>> timings_;
    std::vector<std::string> postAnalysisKeys_;
    std::unique_ptr<AlgorithmParams> defaultParameters_;
    bool running_ = false;
    std::future<void> task_;
    DatxFileParser defaultParser_;
    DatxFileValidator defaultValidator_;
    KivAnalyser defaultAnalyser_;
    FileTiming defaultTiming_;
    ProcessingOptions options_;
    std::wstring rootFolder_;
};

}  // namespace kiv
