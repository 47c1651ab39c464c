#pragma once
// A log database in a real file, as the program keeps it: closed between operations. Also
// reads JSON exports back, keys in the order they were written.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include "tests/support/TempFolder.h"
#include "ui_common/DB/DBManager.h"

namespace kiv::testing_support {

// The keys of each object of a JSON array text, in written order. Strings are skipped whole,
// so quotes and colons inside values do not count.
inline std::vector<std::vector<std::string>> keysInOrder(const QByteArray& json)
{
    std::vector<std::vector<std::string>> objects;
    int depth = 0;
    for (int i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '"') {
            int end = i + 1;
            while (end < json.size() && json[end] != '"')
                end += json[end] == '\\' ? 2 : 1;
            if (depth == 2 && end + 1 < json.size() && json[end + 1] == ':')
                objects.back().push_back(json.mid(i + 1, end - i - 1).toStdString());
            i = end;
        } else if (c == '[' || c == '{') {
            ++depth;
            if (c == '{' && depth == 2)
                objects.emplace_back();
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return objects;
}

inline QJsonArray parseArray(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << " in " << json.toStdString();
    EXPECT_TRUE(document.isArray()) << json.toStdString();
    return document.array();
}

class LogDatabase {
public:
    LogDatabase() { restart(); }

    // As a new run of the program finds the file: a connection of its own. Tables built on
    // the previous manager must be built again.
    void restart()
    {
        manager.reset();
        manager = std::make_unique<DBManager>();
        manager->init(file());
    }

    std::string file() const { return folder.str() + "/KIVtransfer.db"; }

    // A statement of the test's own, to shape the file the way a fault or an old run left it.
    bool exec(const QString& statement)
    {
        const DBManager::OpenScope open(*manager);
        QSqlQuery query;
        return query.exec(statement);
    }

    QVariant scalar(const QString& statement)
    {
        const DBManager::OpenScope open(*manager);
        QSqlQuery query;
        if (!query.exec(statement) || !query.next())
            return {};
        return query.value(0);
    }

    bool tableExists(const QString& table)
    {
        return scalar("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = '" + table + "'").toInt() == 1;
    }

    test::TempFolder folder;
    std::unique_ptr<DBManager> manager;
};

}  // namespace kiv::testing_support
