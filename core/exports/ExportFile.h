#pragma once
// An export's output, written under a temporary name beside the final one and renamed over it
// only once everything was written: a run that fails part-way leaves the earlier file (or no
// file) under the final name, never half a file.

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace kiv {

class ExportFile {
public:
    class CannotWrite : public std::runtime_error {
    public:
        explicit CannotWrite(const std::filesystem::path& path)
            : std::runtime_error("cannot write export file " + path.string())
        {
        }
    };

    // With `keepExisting` the text already under `path` is copied into the temporary first, so
    // what this run writes is appended to it. CannotWrite when the temporary cannot be made.
    ExportFile(std::filesystem::path path, bool keepExisting);
    ExportFile(const ExportFile&) = delete;
    ExportFile& operator=(const ExportFile&) = delete;
    // Removes the temporary of a file never committed.
    ~ExportFile();

    std::ostream& stream() { return out_; }
    // Closes the temporary and renames it to the final name; CannotWrite when any write failed.
    void commit();

private:
    std::filesystem::path path_;
    std::filesystem::path temporary_;
    std::ofstream out_;
    bool committed_ = false;
};

}  // namespace kiv
