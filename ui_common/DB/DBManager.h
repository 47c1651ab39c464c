#pragma once
// The program's one SQLite connection. It stays closed between operations: every table
// operation opens it, runs its statements and closes it again, so the file on disk is whole
// whenever no operation runs. Statements are built on Qt's default connection, which init()
// registers. GUI thread only.

#include <cstdint>
#include <stdexcept>
#include <string>

#include <QSqlDatabase>

namespace kiv {

class DBManager {
public:
    class DbDriverFailed : public std::runtime_error {
    public:
        DbDriverFailed() : std::runtime_error("Database driver failed") {}
    };

    // Holds the connection open for one operation and closes it however the operation ends.
    class OpenScope {
    public:
        explicit OpenScope(DBManager& manager) : manager_(manager) { manager_.open(); }
        ~OpenScope() { manager_.close(); }
        OpenScope(const OpenScope&) = delete;
        OpenScope& operator=(const OpenScope&) = delete;

    private:
        DBManager& manager_;
    };

    DBManager() = default;
    ~DBManager();
    DBManager(const DBManager&) = delete;
    DBManager& operator=(const DBManager&) = delete;

    // Registers the connection and test-opens the file, creating it when missing (its folder
    // must exist). Throws DbDriverFailed without the SQLite driver, DbInitFailed when the file
    // cannot be opened or is not a database; either way later operations fail on their own
    // instead of crashing.
    void init(const std::string& fileName);
    // Throws DbInitFailed when the file cannot be opened.
    void open();
    void close();

    // An open scope for a table operation, which reports a file that cannot be opened as a
    // failed query: throws DbQueryFailed in place of DbInitFailed.
    OpenScope openForQuery();

    // An unreadable version reads as 0, so it never equals the expected one.
    bool checkUserVersion(std::int32_t expected);
    // Silently writes nothing when the file cannot be written.
    void setUserVersion(std::uint32_t version);

    const std::string& getFileName() const { return fileName; }

private:
    std::string fileName = "./default.db";
    QSqlDatabase connection;
};

}  // namespace kiv
