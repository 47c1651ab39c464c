#pragma once
// Qt's settings store, under the program's organisation and application names, in a fresh
// temporary folder: what a test stores is gone with it and no run sees another's values.

#include <QCoreApplication>
#include <QSettings>
#include <QString>

#include "tests/support/TempFolder.h"

namespace kiv::test {

class TempSettingsStore {
public:
    TempSettingsStore()
    {
        QCoreApplication::setOrganizationName("KIV Technologies Ltd");
        QCoreApplication::setApplicationName("KIVtransfer");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(folder.str()));
    }

    // A folder beside the store, for the application folders' documents folder.
    std::string documentsFolder() const { return folder.str() + "/Documents/KIV/"; }

private:
    TempFolder folder;
};

}  // namespace kiv::test
