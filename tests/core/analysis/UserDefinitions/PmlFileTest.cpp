/*
 * Checks how time-in-bed definitions are written to and read from the XML user-definitions file,
 * and how they are fitted to the days of a recording. The fixture supplies a temporary folder, a
 * validator with three days and a TibData with three day records; tests write rec.pml by hand or
 * through save, load it and read the day records. Those records count 10 samples a second unless
 * changed, while the validation days count 20, so sample numbers may need converting on the way. A
 * TibData gets its days from initialiseDays before anything is loaded into it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "base/Log.h"
#include "core/analysis/SampleRange.h"
#include "core/analysis/UserDefinitions/PmlFile.h"
#include "core/analysis/UserDefinitions/TibData.h"
#include "core/validate/DatxFileValidator.h"
#include "tests/support/TempFolder.h"

namespace kiv {
namespace {

// 24 * 3600 s at 10 samples a second; the validation days, at 20, are twice as long in samples.
constexpr std::uint32_t kDayAt10Hz = 864000;

class PmlFileTest : public testing::Test {
protected:
    PmlFileTest()
    {
        // Three days, to match the validation days below: a file whose day count differs changes
        // no day.
        data.initialiseDays(DateTime(2026, 3, 2, 0, 0, 0), 3, false, false);
        // Three whole validation days at 20 samples per second.
        for (std::uint32_t d = 0; d < 3; ++d) {
            DayDataCharacteristics day;
            day.sampleFrequency = 20;
            // Day 1 runs from 1728000 to 3455999 here, which is 864000 to 1727999 at 10 per
            // second.
            day.firstSample = d * 2 * kDayAt10Hz;
            day.lastSample = (d + 1) * 2 * kDayAt10Hz - 1;
            validator.getAlgorithm().days.push_back(day);
        }
    }

    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // a load. Writing again replaces the earlier text.
    void write(const std::string& text) const { std::ofstream(folder.path() / "rec.pml") << text; }
    // Passes the folder with a closing slash, while some saves pass it without; both must lead to
    // the same file.
    void load(PmlFile& file) { file.load(folder.str() + "/", "rec"); }

    // Both arguments go in as they stand, so a test can supply values that the loader must refuse.
    static std::string version2(const std::string& sf, const std::string& days)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><UserDef><FileFormatVersion>2</FileFormatVersion>"
               "<Filename>rec</Filename><TIB><Algorithm><Name>CREA</Name><Version>1.2</Version></Algorithm><SF>" +
               sf + "</SF><Days>" + days + "</Days></TIB></UserDef>";
    }

    test::TempFolder folder;
    DatxFileValidator validator;
    TibData data;
};

TEST_F(PmlFileTest, ThreeDaysReadBackAsWritten)
{
    data.days[0].userDefined = true;
    data.days[0].userFirst = 100;
    data.days[0].userLast = 5000;
    data.days[0].userAccepted = true;
    // Day 1 is left undefined between two defined days, so the file has to keep the gap and not
    // move day 2 up.
    data.days[2].userDefined = true;
    data.days[2].userFirst = 1800000;
    data.days[2].userLast = 1900000;
    data.algorithmCode = "CREA";
    data.algorithmVersion = "1.2";
    PmlFile(validator, data).save(folder.str(), "rec");

    TibData back;
    // A separate TibData, so that the values compared below can only have come from the file.
    back.initialiseDays(DateTime(2026, 3, 2, 0, 0, 0), 3, false, false);
    PmlFile reader(validator, back);
    load(reader);
    EXPECT_EQ(reader.formatVersion, 2);
    EXPECT_TRUE(reader.hasEntries);
    EXPECT_EQ(reader.filename, "rec");
    EXPECT_EQ(back.fileAlgorithmName, "CREA");
    EXPECT_EQ(back.fileAlgorithmVersion, "1.2");
    for (std::size_t d = 0; d < 3; ++d) {
        EXPECT_EQ(back.days[d].userDefined, data.days[d].userDefined) << d;
        EXPECT_EQ(back.days[d].userFirst, data.days[d].userFirst) << d;
        EXPECT_EQ(back.days[d].userLast, data.days[d].userLast) << d;
        EXPECT_EQ(back.days[d].userAccepted, data.days[d].userAccepted) << d;
    }
}

TEST_F(PmlFileTest, NamesAreWrittenAsUtf8AndTheEmptyFolderIsTheCurrentOne)
{
    const std::string name = "m\xC3\xBCller-\xE6\x97\xA5";  // "müller-日"
    PmlFile writer(validator, data);
    writer.save(folder.str() + "/", name);
    std::ifstream in(folder.path() / (name + ".pml"));
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Looks for the bytes of the name as they are, so character references in place of the letters
    // would fail too.
    EXPECT_NE(text.find("<Filename>" + name + "</Filename>"), std::string::npos) << text;
    // An empty folder must add no slash: "/rec.pml" would be in the root folder.
    EXPECT_EQ(PmlFile::path("", "rec"), "rec.pml");
    EXPECT_EQ(PmlFile::path("a/b/", "rec"), "a/b/rec.pml");
    EXPECT_EQ(PmlFile::path("a/b", "rec"), "a/b/rec.pml");
}

TEST_F(PmlFileTest, DayEntriesAreConvertedToTheDaysSampleFrequency)
{
    // Three entries, one for each day. An entry without start and end leaves its day undefined, as
    // checked on day 1.
    const std::string days = "<Day index=\"0\" ua=\"1\" start=\"200\" end=\"400\"/><Day index=\"1\" ua=\"0\"/>"
                             "<Day index=\"2\" ua=\"0\"/>";
    struct Case {
        const char* sf;
        std::uint32_t first;
        std::uint32_t last;
    };
    // The file's samples are turned into 10 per second: 200 is 10 s at a frequency of 20 and
    // becomes 100, but 40 s at 5 and becomes 400. At 10 it stays 200.
    for (const Case& c : {Case{"20", 100, 200}, Case{"5", 400, 800}, Case{"10", 200, 400}}) {
        write(version2(c.sf, days));
        // New for each case, so that numbers left by the case before cannot satisfy the checks.
        TibData loaded;
        loaded.initialiseDays(DateTime(2026, 3, 2, 0, 0, 0), 3, false, false);
        PmlFile file(validator, loaded);
        load(file);
        EXPECT_TRUE(loaded.days[0].userDefined) << c.sf;
        EXPECT_TRUE(loaded.days[0].userAccepted) << c.sf;
        EXPECT_EQ(loaded.days[0].userFirst, c.first) << c.sf;
        EXPECT_EQ(loaded.days[0].userLast, c.last) << c.sf;
        EXPECT_FALSE(loaded.days[1].userDefined) << c.sf;
    }
}

TEST_F(PmlFileTest, ADayCountThatDoesNotMatchChangesNoDay)
{
    // Values present before the load, to show that a refused file neither overwrites nor clears
    // them.
    data.days[1].userDefined = true;
    data.days[1].userFirst = 7;
    std::string days;
    // Four valid entries for three days, so the count alone is the reason for refusal.
    for (int d = 0; d < 4; ++d)
        days += "<Day index=\"" + std::to_string(d) + "\" ua=\"0\" start=\"1\" end=\"2\"/>";
    write(version2("10", days));
    // Must exist before the load to see its warning.
    log::ScopedObserver observer;
    PmlFile file(validator, data);
    load(file);
    EXPECT_TRUE(observer.contains(log::Level::WARNING, "pml tib data num of days mismatch"));
    // The first three entries are not used either, although they would fit: the file is refused as
    // a whole.
    EXPECT_FALSE(data.days[0].userDefined);
    EXPECT_TRUE(data.days[1].userDefined);
    EXPECT_EQ(data.days[1].userFirst, 7u);
}

TEST_F(PmlFileTest, AnOlderFileIsLinedUpWithTheValidationDays)
{
    // Format 1 at 10 per second: only the second day's time in bed, ending inside that day.
    write("<UserDef><FileFormatVersion>1</FileFormatVersion><TIB><SF>10</SF><UD>"
          "<Day start=\"1000000\" end=\"1100000\"/></UD></TIB></UserDef>");
    // The entry has no index, so its samples decide the day: 1000000 to 1100000 lies within day 1,
    // which spans 864000 to 1727999 at this frequency.
    PmlFile file(validator, data);
    load(file);
    EXPECT_TRUE(file.hasEntries);
    EXPECT_FALSE(data.days[0].userDefined);
    EXPECT_TRUE(data.days[1].userDefined);
    EXPECT_EQ(data.days[1].userFirst, 1000000u);
    EXPECT_EQ(data.days[1].userLast, 1100000u);
    EXPECT_FALSE(data.days[2].userDefined);
    // The file names no algorithm, so VANE 1.0 stands as its source.
    EXPECT_EQ(data.fileAlgorithmName, "VANE");
    EXPECT_EQ(data.fileAlgorithmVersion, "1.0");
}

TEST_F(PmlFileTest, EachUnusableFileHasItsError)
{
    using Check = std::function<void(const std::function<void()>&)>;
    // The argument is used for its type alone. Wrapping each EXPECT_THROW in the same function
    // type lets one table hold cases with different exceptions.
    const auto throws = [](auto tag) {
        using Error = decltype(tag);
        return Check([](const std::function<void()>& f) { EXPECT_THROW(f(), Error); });
    };
    struct Case {
        const char* name;
        const char* text;  // nullptr: no file at all
        Check check;
    };
    const std::string day = "<Day index=\"0\" ua=\"0\" start=\"10\" end=\"20\"/>";
    // Two valid entries follow to make up three days; otherwise the day count would not match and
    // the bad entry would not be what is tested.
    const std::string backwards = version2("10", "<Day index=\"0\" ua=\"0\" start=\"30\" end=\"20\"/>" + day + day);
    const std::string negative = version2("10", "<Day index=\"0\" ua=\"0\" start=\"-30\" end=\"20\"/>" + day + day);
    const std::string zeroSf = version2("0", day + day + day);
    // 40 samples a second against the 20 of the validation days.
    const std::string fineSf = "<UserDef><FileFormatVersion>1</FileFormatVersion><TIB><SF>40</SF><UD>" + day +
                               "</UD></TIB></UserDef>";
    // The cases hold pointers into the strings above, which must therefore outlive the table. An
    // empty text still makes a file, unlike nullptr.
    const Case cases[] = {
        {"missing", nullptr, throws(PmlFile::NoUserDefFile())},
        {"empty", "", throws(PmlFile::InvalidXMLString())},
        {"not xml", "<UserDef><unclosed></UserDef>", throws(PmlFile::InvalidXMLString())},
        {"other root", "<Other/>", throws(PmlFile::IncorrectUserDefFormat())},
        {"version 1.0", "<UserDef><FileFormatVersion>1.0</FileFormatVersion></UserDef>",
         throws(PmlFile::IncorrectUserDefFormat())},
        {"no version", "<UserDef><Filename>x</Filename></UserDef>", throws(PmlFile::IncorrectUserDefFormat())},
        {"version +-2", "<UserDef><FileFormatVersion>+-2</FileFormatVersion></UserDef>",
         throws(PmlFile::IncorrectUserDefFormat())},
        {"end before start", backwards.c_str(), throws(SampleRange::InvalidSampleNumber())},
        {"negative start", negative.c_str(), throws(SampleRange::InvalidSampleNumber())},
        {"sample frequency 0", zeroSf.c_str(), throws(PmlFile::IncorrectUserDefFormat())},
        {"finer than the validation", fineSf.c_str(), throws(PmlFile::IncorrectUserDefFormat())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the file of the case before, so that a case without text really finds none;
        // removing a file that is not there is no error.
        std::filesystem::remove(folder.path() / "rec.pml");
        if (c.text != nullptr)
            write(c.text);
        TibData loaded;
        loaded.initialiseDays(DateTime(2026, 3, 2, 0, 0, 0), 3, false, false);
        PmlFile file(validator, loaded);
        c.check([&] { load(file); });
        // A load that throws must leave no day defined.
        for (const TibDay& d : loaded.days)
            EXPECT_FALSE(d.userDefined);
    }
}

TEST_F(PmlFileTest, ASaveThatCannotWriteFails)
{
    // An ordinary file stands where the folder should be, so nothing can be created below it.
    const auto blocker = folder.makeFile("file");
    EXPECT_THROW(PmlFile(validator, data).save(blocker.string(), "rec"), PmlFile::SaveFailed);
}

TEST(TibDataTest, DaysAreSetUpFromTheStart)
{
    TibData one;
    one.initialiseDays(DateTime(2026, 3, 2, 10, 0, 0), 1, true, true);
    ASSERT_EQ(one.days.size(), 1u);
    EXPECT_TRUE(one.days[0].partialDay);

    TibData three;
    three.initialiseDays(DateTime(2026, 3, 31, 10, 0, 0), 3, false, true);
    ASSERT_EQ(three.days.size(), 3u);
    EXPECT_EQ(three.daySummaries.size(), 3u);
    // Two days after 31 March is 2 April: dates carry over the end of the month and keep the time
    // of day.
    EXPECT_EQ(three.days[2].date, DateTime(2026, 4, 2, 10, 0, 0));
    EXPECT_FALSE(three.days[1].partialDay);
    // The last argument marks the final day as partial, while the day before stays whole.
    EXPECT_TRUE(three.days[2].partialDay);
    EXPECT_EQ(three.daySummaries[0].intensitySlots.size(), 96u);
}

TEST(TibDataTest, NumbersMoveToOneSampleFrequency)
{
    TibData data;
    data.initialiseDays(DateTime(2026, 3, 2, 0, 0, 0), 2, false, false);
    data.days[0].bedFound = true;
    data.days[0].bedFirst = 100;
    data.days[0].bedLast = 300;
    // Day 0 keeps the 10 per second it was set up with, so the two days start from different
    // frequencies.
    data.days[1].sampleFrequency = 40;
    data.days[1].userFirst = 400;
    data.days[1].userLast = 800;
    // Each day is converted from its own frequency: 100 at 10 becomes 200, and 400 at 40 becomes
    // 200. Detected and user-defined ends both move.
    data.useSampleFrequency(20);
    EXPECT_EQ(data.days[0].bedFirst, 200u);
    EXPECT_EQ(data.days[0].bedLast, 600u);
    EXPECT_EQ(data.days[1].userFirst, 200u);
    EXPECT_EQ(data.days[1].userLast, 400u);
    EXPECT_EQ(data.days[0].sampleFrequency, 20);
    EXPECT_EQ(data.days[1].sampleFrequency, 20);
}

}  // namespace
}  // namespace kiv
