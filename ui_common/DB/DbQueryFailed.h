#pragma once

#include <stdexcept>

namespace kiv {

// A statement on a table failed, or the database could not be opened for it.
class DbQueryFailed : public std::runtime_error {
public:
    DbQueryFailed() : std::runtime_error("Database query failed") {}
};

}  // namespace kiv
