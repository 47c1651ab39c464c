#pragma once

#include <stdexcept>

namespace kiv {

// The database file cannot be opened, or a table cannot be created in it.
class DbInitFailed : public std::runtime_error {
public:
    DbInitFailed() : std::runtime_error("Database initialisation failed") {}
};

}  // namespace kiv
