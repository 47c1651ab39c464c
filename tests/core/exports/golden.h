#pragma once
// The expected export files kept beside the tests.

#include <filesystem>
#include <string>

#include "tests/support/TempFolder.h"

namespace kiv::test {

inline std::string golden(const std::string& name)
{
    return readFile(std::filesystem::path(KIV_EXPORT_GOLDEN_DIR) / "golden" / name);
}

}  // namespace kiv::test
