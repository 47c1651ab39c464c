/*
 * Writes small recordings for several device codes, each a header plus hand-made section bytes,
 * parses them from disk and checks the parser's status, the kind of section it made and the number
 * of records. A case table drives the test: headerBlock supplies the header, the table the bytes
 * after it, and recordCount reads the result. Cases expected to end in status 2 have their section
 * inspected; those with status 7 stop at the status check.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/parse/DatxDataSection_KIV8.h"
#include "core/parse/DatxDataSection_KinetorMicro.h"
#include "core/parse/DatxDataSection_ROQ2.h"
#include "core/parse/DatxDataSection_ROQ3S.h"
#include "core/parse/DatxDataSection_ROQ8.h"
#include "core/parse/DatxFileParser.h"
#include "tests/core/parse/TempDir.h"

using namespace kiv;

namespace {
std::string headerBlock(int deviceType, int deviceCode)
{
    DatxHeader h;
    h.deviceType = deviceType;
    h.deviceCode = deviceCode;
    h.sampleRate = 20;
    h.dataLayout = 3;
    h.startDateTime = DateTime(2022, 3, 4, 10, 0, 0);
    h.stopDateTime = DateTime(2022, 3, 4, 11, 0, 0);
    std::ostringstream out;
    h.write(out);
    return out.str();
}

// The kind has to be checked before the static_cast, which does no check of its own. A kind
// outside the list counts as 0 records, so it can't match a case that expects some.
std::size_t recordCount(const DatxDataSection& s)
{
    switch (s.kind) {
    case DATX_SECTION_ROQ2: return static_cast<const DatxDataSection_ROQ2&>(s).records.size();
    case DATX_SECTION_ROQ3S: return static_cast<const DatxDataSection_ROQ3S&>(s).records.size();
    case DATX_SECTION_ROQ8: return static_cast<const DatxDataSection_ROQ8&>(s).records.size();
    case DATX_SECTION_KIV8: return static_cast<const DatxDataSection_KIV8&>(s).records.size();
    case DATX_SECTION_KINETOR_MICRO: return static_cast<const DatxDataSection_KinetorMicro&>(s).records.size();
    default: return 0;
    }
}
}  // namespace

TEST(SummarySectionFiles, EachDeviceCodeReadsIntoItsSection)
{
    struct Case {
        const char* name;
        int deviceType, deviceCode;
        std::string section;
        int status;
        int kind;
        std::size_t records;
    };
    const std::string roq2 = {char(253), 4, 5, 0, char(0x85), 9};
    const std::string roq3s = std::string(8, '\x07') + std::string(8, '\0');
    const std::string page(256, '\x22');  // no usable stamps anywhere
    // Whole pages set the counts: 512 bytes give roq8 34 records, 17 a page, and kiv8 30 records,
    // 15 a page. Four stray bytes after the pages don't change the kiv8 count but fail roq8_cut
    // with status 7.
    const Case cases[] = {
        {"roq2", 4, 2, roq2, 2, DATX_SECTION_ROQ2, 6},
        {"roq3s", 4, 41, roq3s, 2, DATX_SECTION_ROQ3S, 1},
        {"roq8", 9, 81, page + page, 2, DATX_SECTION_ROQ8, 34},
        {"roq8_cut", 9, 81, page + "tail", 7, -1, 0},
        {"kinetor", 9, 82, page, 2, DATX_SECTION_KINETOR_MICRO, 11},
        {"kiv8", 8, 8, page + page + "tail", 2, DATX_SECTION_KIV8, 30},
        {"laptac", 6, 6, page + "tail", 2, DATX_SECTION_KIV8, 15},
        {"kiv8_empty", 8, 8, "", 7, -1, 0},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write(std::string(c.name) + ".datx", headerBlock(c.deviceType, c.deviceCode) + c.section);
        DatxFileParser parser;
        parser.parseFile(dir.folder(), c.name, ".datx");
        ASSERT_EQ(parser.getStatus(), c.status);
        // Where a failure is expected there is no section to compare; the kind -1 and the 0
        // records in the table are fillers.
        if (c.status != 2)
            continue;
        EXPECT_EQ(parser.getDataSection().kind, c.kind);
        EXPECT_EQ(recordCount(parser.getDataSection()), c.records);
    }
}
