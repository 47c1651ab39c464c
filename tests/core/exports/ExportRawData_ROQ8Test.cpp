// The ROQ8 event records, one line each with a running time.

#include <gtest/gtest.h>

#include "core/exports/ExportRawData_ROQ8.h"
#include "core/parse/DatxDataSection_ROQ8.h"
#include "tests/core/exports/RawExportScene.h"

namespace kiv {
namespace {

TEST(ExportRawData_ROQ8, RecordsWithBitMapsAndRunningTime)
{
    test::RawExportScene scene;
    ExportRawData_ROQ8 probe(ExportRawData_ROQ8::kKey);
    EXPECT_FALSE(probe.canExport(scene.manager, scene.handle)) << "an accelerometer recording";

    DatxFileParser& parser = scene.manager.getParser(scene.handle);
    // The device code has to be set before createDataSection(), since the section made here must
    // be the ROQ8 one: the cast to a reference two lines down throws std::bad_cast for any other
    // type.
    parser.getHeader().deviceCode = 81;
    parser.createDataSection();
    auto& section = dynamic_cast<DatxDataSection_ROQ8&>(parser.getDataSection());
    parser.getHeader().startDateTime = {2026, 3, 2, 10, 0, 0};
    Roq8EventRecord a;
    a.duration = 60;
    a.steps = 12;
    a.stepsJoinBefore = 1;
    a.stepsJoinAfter = 1;
    a.stepMap = 0x8005;  // bit 15 lies outside the record's 15 seconds
    a.absSumDiff = 4000;
    a.averageX = 120;
    a.averageY = 130;
    a.averageZ = 140;
    a.orientationMap = 0x7FFF;
    a.temperature = 658;
    a.bleConnected = 1;
    Roq8EventRecord b;
    b.duration = 60;
    Roq8EventRecord c;
    c.duration = 15;
    // No record holds a time of its own. A row's time is the header's start plus the durations of
    // the records before it, so the third falls at 10:00:00 + 60 s + 60 s = 10:02:00.
    section.records = {a, b, c};
    // Maps come out as 15 quoted binary digits, highest bit first: 0x8005 loses bit 15 and keeps
    // bits 2 and 0, giving 000000000000101, while 0x7FFF gives fifteen ones.
    EXPECT_EQ(scene.runFor(ExportRawData_ROQ8::kKey),
              "sep=;\nTime;Duration;Steps;Steps Join Before;Steps Join After;Step Map;AbsSumDiff;AverageX;AverageY;"
              "AverageZ;Orientation Map;Temperature;BLE Connected\n"
              "2026-03-02 10:00:00;60;12;1;1;\"000000000000101\";4000;120;130;140;\"111111111111111\";658;1\n"
              "2026-03-02 10:01:00;60;0;0;0;\"000000000000000\";0;0;0;0;\"000000000000000\";0;0\n"
              "2026-03-02 10:02:00;15;0;0;0;\"000000000000000\";0;0;0;0;\"000000000000000\";0;0\n");
}

}  // namespace
}  // namespace kiv
