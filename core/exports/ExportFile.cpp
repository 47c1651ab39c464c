#include "core/exports/ExportFile.h"

#include <unistd.h>

namespace kiv {

namespace {

std::filesystem::path temporaryBeside(const std::filesystem::path& path)
{
    // The process id keeps two programs exporting into one folder off each other's temporaries.
    std::filesystem::path temporary = path;
    // Appended piece by piece: gcc 12 falsely warns of an overlapping copy (-Wrestrict) in a
    // string literal + std::string.
    temporary += ".";
    temporary += std::to_string(::getpid());
    temporary += ".partial";
    return temporary;
}

}  // namespace

ExportFile::ExportFile(std::filesystem::path path, bool keepExisting, bool binary)
    : path_(std::move(path)), temporary_(temporaryBeside(path_))
{
    const std::ios::openmode mode = binary ? std::ios::binary : std::ios::openmode{};
    if (keepExisting) {
        std::error_code error;
        std::filesystem::copy_file(path_, temporary_, std::filesystem::copy_options::overwrite_existing, error);
        if (error)
            throw CannotWrite(path_);
        out_.open(temporary_, std::ios::out | std::ios::app | mode);
    } else {
        out_.open(temporary_, std::ios::out | std::ios::trunc | mode);
    }
    if (!out_.is_open()) {
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
        throw CannotWrite(path_);
    }
}

ExportFile::~ExportFile()
{
    if (committed_)
        return;
    out_.close();
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
}

void ExportFile::commit()
{
    out_.close();
    if (out_.fail())
        throw CannotWrite(path_);
    std::error_code error;
    std::filesystem::rename(temporary_, path_, error);
    if (error)
        throw CannotWrite(path_);
    committed_ = true;
}

}  // namespace kiv
