#pragma once
// Raised by an export whose recording holds columns or chunks that do not line up, before any
// of its file is written: such a recording would otherwise be read past the end of its data.

#include <stdexcept>
#include <string>

namespace kiv {

class ExportDataMismatch : public std::runtime_error {
public:
    explicit ExportDataMismatch(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace kiv
