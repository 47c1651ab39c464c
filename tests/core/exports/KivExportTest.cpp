/*
 * Checks that an export joins its column titles with commas until its separator line has been
 * written, with semicolons afterwards, and writes nothing when it has no titles.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "core/exports/KivExport.h"

namespace kiv {
namespace {

// The two overrides do nothing of interest; they only make the class concrete so that the title
// writing can be called directly.
class TitlesOnly : public KivExport {
public:
    using KivExport::KivExport;
    void run(KivFileManager&, FileHandle, const std::wstring&, const DateTime&, const std::string&,
             const ExportParameters&) override
    {
    }
    bool canExport(KivFileManager&, FileHandle) override { return true; }
};

TEST(KivExportTest, TitlesFollowTheSeparatorInUse)
{
    TitlesOnly plain("EXPORT_TEST_TITLES");
    EXPECT_EQ(plain.exportKey, "EXPORT_TEST_TITLES");
    plain.columnTitles = {"Date", "Steps", "Time"};
    std::ostringstream commas;
    plain.writeColumnTitles(commas);
    EXPECT_EQ(commas.str(), "Date,Steps,Time\n");

    std::ostringstream semicolons;
    // This call switches the same object to semicolons, so it has to come before the titles.
    plain.writeSeparatorLine(semicolons);
    plain.writeColumnTitles(semicolons);
    EXPECT_EQ(semicolons.str(), "sep=;\nDate;Steps;Time\n");

    TitlesOnly untitled("EXPORT_TEST_TITLES");
    std::ostringstream nothing;
    untitled.writeColumnTitles(nothing);
    EXPECT_TRUE(nothing.str().empty());
}

}  // namespace
}  // namespace kiv
