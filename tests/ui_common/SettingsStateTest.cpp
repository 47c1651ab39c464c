/*
 * Pins down how SettingsState keeps its values in QSettings and how command line options change
 * them. A table of keys, properties and defaults drives the tests of loading and writing, which go
 * through Qt's meta object so that a property added or dropped is noticed. Loading reads each key,
 * converts the value, writes it back and notifies; setters write through at once. The command line
 * tests start from loaded settings and check the result, the stored values and the log together.
 * Since the store outlives a single SettingsState, tests clear or reset it between cases.
 */
#include <gtest/gtest.h>

#include <boost/program_options.hpp>

#include <stdexcept>
#include <string>
#include <vector>

#include <QMetaMethod>
#include <QMetaProperty>
#include <QSettings>
#include <QSignalSpy>

#include "base/Log.h"
#include "tests/support/TempSettingsStore.h"
#include "ui_common/SettingsState.h"
#include "ui_common/Utilities/AppPaths.h"

namespace kiv {
namespace {

// Records the names of `watched`'s own argument-less signals in the order they are emitted.
class SignalRecorder : public QObject {
    Q_OBJECT

public:
    // Finds the signals at run time and connects each to record(). Starting at QObject's own
    // method count skips the signals every QObject has, such as destroyed(). Signals with
    // arguments are left out.
    explicit SignalRecorder(QObject& watched)
    {
        const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("record()"));
        const QMetaObject* meta = watched.metaObject();
        for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() == QMetaMethod::Signal && method.parameterCount() == 0)
                connect(&watched, method, this, slot);
        }
    }
    // One entry for each emission, so a signal sent twice appears twice.
    QStringList names;

public slots:
    // sender() and senderSignalIndex() are valid only while a slot runs for a direct connection,
    // so the name has to be looked up here and not later.
    void record() { names << QString::fromLatin1(sender()->metaObject()->method(senderSignalIndex()).name()); }
};

// Gives each test a settings store and a documents folder of its own. The store is declared before
// the settings, so it is built before them and destroyed after them. Nothing is loaded yet; a test
// calls loadSettings(paths) when it needs to.
class SettingsStore : public ::testing::Test {
protected:
    SettingsStore() { paths.documentsFolder = store.documentsFolder(); }

    QString documents() const { return QString::fromStdString(paths.documentsFolder); }
    // The helpers make a new QSettings for each call and so look at the store itself, not at what
    // SettingsState holds in memory.
    static QVariant stored(const QString& key) { return QSettings().value(key); }
    static void put(const QString& key, const QVariant& value) { QSettings().setValue(key, value); }
    static QStringList storedKeys() { return QSettings().allKeys(); }

    test::TempSettingsStore store;
    AppPaths paths;
    SettingsState settings;
};

// Every persisted key, the property it belongs to and its default ("@docs" stands for the
// documents folder of the application folders).
struct KeyRow {
    const char* key;
    // Null for a value that has a getter and a setter but is not a Qt property; tests that go
    // through the meta object skip such a row.
    const char* property;
    QVariant byDefault;
};
// The list is built at the first call and shared afterwards. A new persisted property needs a row
// here, and the counts 53, 52, 55 and 61 in the tests below change with it.
const std::vector<KeyRow>& keyRows()
{
    static const std::vector<KeyRow> rows = {
        {"algorithm/name", "algorithmName", "CREA"},
        {"algorithm/invCorrect", "autoCorrectInverted", true},
        {"algorithm/wearTime", "wearTimeProtocol", 24},
        {"algorithm/uprightCorrect", "uprightCorrection", false},
        {"visoption/validDayFilter", "validDayFilter", 0},
        {"algoparam/minSedTime", "minSedTime", 10},
        {"algoparam/minUpTime", "minUpTime", 10},
        {"paths/input", "inputFolder", "@docs"},
        {"paths/analysis", "analysisOutputFolder", "@docsanalysis"},
        {"paths/transfer", "transferFilesFolder", "@docs"},
        {"export/dailySummariesSF", "exportCsvDailySummariesSF", true},
        {"export/averageSummariesSF", "exportCsvAverageSummariesSF", true},
        {"export/dailyValidationSF", "exportCsvDailyValidationSF", true},
        {"export/capacitySF", "exportCsvCapacitySF", true},
        {"export/batterySF", "exportBatteryProfilesSF", true},
        {"export/timeInBedSF", "exportCsvTimeInBedSF", true},
        {"export/dailySummaries", "exportCsvDailySummaries", false},
        {"export/averageSummaries", "exportCsvAverageSummaries", false},
        {"export/dailyValidation", "exportCsvDailyValidation", false},
        {"export/batteryProfile", "exportCsvBatteryProfile", false},
        {"export/timeInBed", "exportCsvTimeInBed", false},
        {"export/events", "exportCsvEvents", false},
        {"export/eventsEx", "exportCsvEventsEx", false},
        {"export/steppingBouts", "exportCsvSteppingBouts", false},
        {"export/uprightBouts", "exportCsvUprightBouts", false},
        {"export/epochs15s", "exportCsv15sEpochs", false},
        {"export/epochsCustom", "exportCsvCustomEpochs", false},
        {"export/customEpochSeconds", "customEpochsSeconds", 60},
        {"export/inclinationAM", "exportCsvInclinationAM", false},
        {"export/rawDataUncompressed", "exportCsvRawDataUncompressed", false},
        {"export/rawDataCompressed", "exportCsvRawDataCompressed", false},
        {"export/accelSectorData", "exportCsvAccelSectorData", false},
        {"export/accelSectors", "exportCsvAccelSectors", false},
        {"export/processedAccel", "exportCsvProcessedAccel", false},
        {"export/processedAccelSummary", "exportCsvProcessedAccelSummary", false},
        {"export/magBar", "exportCsvMagBar", false},
        {"export/battery", "exportCsvBattery", false},
        {"export/temperature", "exportCsvTemperature", false},
        {"export/fullUncompressedData", "exportCsvFullUncompressedData", false},
        {"export/risesit", "exportCsvRiseSit", false},
        {"export/sedbouts", "exportCsvSedBouts", false},
        {"pdf/summaryData", "exportPdfSummaryData", false},
        {"pdf/hourBars", "exportPdfHourBars", false},
        {"pdf/spiral", "exportPdfSpiral", false},
        {"pdf/weekSpiral", "exportPdfWeekSpiral", false},
        {"pdf/diagnostics", "exportPdfDiagnostics", false},
        {"pdf/validation", "exportPdfValidation", false},
        {"pdf/hourlyHeatMaps", "exportPdfHourlyHeatMaps", false},
        {"pdf/dailyHeatMaps", "exportPdfDailyHeatMaps", false},
        {"pdf/tibdetails", "exportPdfTibDetails", false},
        {"pdf/risesit", "exportPdfRiseSitTransitions", false},
        {"export/kivrecorddata", "exportKivRecordData", false},
        {"override/openglMode", nullptr, 0},
    };
    return rows;
}

TEST_F(SettingsStore, FirstRunReadsAndWritesEveryKeyWithItsDefault)
{
    settings.loadSettings(paths);
    // 52 properties and the OpenGL mode. The count also catches a key that is written but missing
    // from the table.
    EXPECT_EQ(storedKeys().size(), 53);
    for (const KeyRow& row : keyRows()) {
        QVariant expected = row.byDefault;
        // "@docsanalysis" becomes the documents folder followed directly by "analysis", because
        // that folder already ends in a slash.
        if (expected.toString().startsWith("@docs"))
            expected = expected.toString().replace("@docs", documents());
        // The store keeps texts, as the native format of this platform does.
        EXPECT_EQ(stored(row.key).toString(), expected.toString()) << row.key;
    }
    EXPECT_EQ(settings.algorithmName(), "CREA");
    EXPECT_EQ(settings.algorithmDesc(), "");
    EXPECT_EQ(settings.inputFolder(), documents());
    EXPECT_EQ(settings.transferFilesFolder(), documents());
    // The stored text has no slash at the end; the getter's value does.
    EXPECT_EQ(settings.analysisOutputFolder(), documents() + "analysis/");
    EXPECT_EQ(settings.openGLVersionMode(), 0);
}

TEST_F(SettingsStore, LoadingNotifiesEveryPersistedValue)
{
    SignalRecorder recorder(settings);
    settings.loadSettings(paths);
    const QStringList& names = recorder.names;
    // 52 persisted properties, a second uprightCorrectionChanged, algorithmDescChanged and
    // openGLVersionModeChanged make 55.
    EXPECT_EQ(names.size(), 52 + 1 + 1 + 1);
    EXPECT_EQ(names.count("uprightCorrectionChanged"), 2);
    // The description is announced directly before the name, so whoever reacts to the new name
    // finds the matching description already set.
    EXPECT_EQ(names.indexOf("algorithmDescChanged") + 1, names.indexOf("algorithmNameChanged"));
    EXPECT_EQ(names.back(), "openGLVersionModeChanged");
    for (const char* memoryOnly : {"superUserChanged", "advancedModeChanged", "TIB_numStepsThresholdChanged"})
        EXPECT_FALSE(names.contains(memoryOnly)) << memoryOnly;
}

TEST_F(SettingsStore, StoredValuesAreConvertedAndWrittenBack)
{
    // One stored value before loading, the property that shows its effect, and what the property
    // and the store hold afterwards. The last two differ where the getter's value is not the
    // stored text.
    struct Case {
        const char* key;
        QVariant storedBefore;
        const char* property;
        QVariant propertyAfter;
        QVariant storedAfter;
    };
    const Case cases[] = {
        {"paths/transfer", "file:///C:/Data", "transferFilesFolder", "C:/Data/", "C:/Data"},
        {"paths/transfer", "C:/Data/", "transferFilesFolder", "C:/Data/", "C:/Data/"},
        {"paths/transfer", "C:\\Data\\", "transferFilesFolder", "C:\\Data\\/", "C:\\Data\\"},
        {"paths/input", "file:///C:/in", "inputFolder", "C:/in/", "C:/in"},
        {"paths/input", "", "inputFolder", "/", ""},
        {"paths/analysis", "", "analysisOutputFolder", "/", ""},
        {"algorithm/uprightCorrect", true, "uprightCorrection", false, false},
        {"algorithm/wearTime", "no number", "wearTimeProtocol", 0u, 0u},
        {"algorithm/wearTime", 14, "wearTimeProtocol", 14u, 14u},
        {"algorithm/name", "VANE", "algorithmDesc", "Standard KIV analysis algorithm", "VANE"},
        {"override/openglMode", 5, "openGLVersionMode", 2, 2},
        {"override/openglMode", -1, "openGLVersionMode", 2, 2},
        {"override/openglMode", 1, "openGLVersionMode", 1, 1},
        {"override/openglMode", 0, "openGLVersionMode", 0, 0},
        {"pdf/spiral", true, "exportPdfSpiral", true, true},
        {"export/customEpochSeconds", 900, "customEpochsSeconds", 900u, 900u},
    };
    for (const Case& c : cases) {
        // Cleared store and new object, so that neither carries a value over from the case before.
        QSettings().clear();
        put(c.key, c.storedBefore);
        SettingsState loaded;
        loaded.loadSettings(paths);
        // The OpenGL mode is not a Qt property, so property() would return an invalid value for
        // it.
        const QVariant value = std::string(c.property) == "openGLVersionMode" ? QVariant(loaded.openGLVersionMode())
                                                                               : loaded.property(c.property);
        // Compared as text, because the store gives back texts while the properties are numbers
        // and truth values.
        EXPECT_EQ(value.toString(), c.propertyAfter.toString()) << c.key << " = " << c.storedBefore.toString().toStdString();
        EXPECT_EQ(stored(c.key).toString(), c.storedAfter.toString()) << c.key;
    }
}

TEST_F(SettingsStore, EmptyTransferFolderMeansTheDefaultFolderNeverTheRoot)
{
    for (const char* empty : {"", "file:///"}) {
        put("paths/transfer", empty);
        settings.loadSettings(paths);
        EXPECT_EQ(settings.transferFilesFolder(), documents()) << empty;
        EXPECT_EQ(stored("paths/transfer").toString(), documents()) << empty;
        // Moves away from the default first; otherwise the check below would pass even if the
        // setter ignored the empty text.
        settings.setTransferFilesFolder("C:/Data");
        settings.setTransferFilesFolder(empty);
        EXPECT_EQ(settings.transferFilesFolder(), documents()) << empty;
    }
    // Before loading no default is known: the folder stays empty rather than "/".
    SettingsState unloaded;
    // The default comes from the folders given to loadSettings, which this object never received.
    unloaded.setTransferFilesFolder("");
    EXPECT_EQ(unloaded.transferFilesFolder(), "");
}

// Each property writes its own key only, and every write notifies and writes, also of the
// value already held.
TEST_F(SettingsStore, EachPropertyWritesItsOwnKeyOnEveryWrite)
{
    int persisted = 0;
    for (const KeyRow& row : keyRows()) {
        if (row.property == nullptr)
            continue;
        // With an empty store, the list of keys after the writes shows exactly what this property
        // wrote.
        QSettings().clear();
        const int index = settings.metaObject()->indexOfProperty(row.property);
        ASSERT_GE(index, 0) << row.property;
        const QMetaProperty property = settings.metaObject()->property(index);
        // The spy is built from the signal the property declares, so this also checks that the
        // declared signal is the one the setter emits.
        QSignalSpy notified(&settings, property.notifySignal());
        const QVariant value = property.read(&settings);
        ASSERT_TRUE(property.write(&settings, value)) << row.property;
        // The same value a second time: a setter that returned early on an unchanged value would
        // give one notification instead of two.
        ASSERT_TRUE(property.write(&settings, value)) << row.property;
        EXPECT_EQ(notified.count(), 2) << row.property;
        EXPECT_EQ(storedKeys(), QStringList{row.key}) << row.property;
        ++persisted;
    }
    EXPECT_EQ(persisted, 52);
    // The other nine properties live in memory only.
    QSettings().clear();
    const QMetaObject* meta = settings.metaObject();
    // The offset leaves out inherited properties such as objectName. 52 persisted ones and nine in
    // memory make 61, so a new property fails here until it is placed in one of the groups.
    EXPECT_EQ(meta->propertyCount() - meta->propertyOffset(), 61);
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        // The null check has to come first, as a std::string must not be built from a null
        // pointer.
        const bool isPersisted = std::any_of(keyRows().begin(), keyRows().end(), [&](const KeyRow& row) {
            return row.property != nullptr && std::string(row.property) == property.name();
        });
        if (isPersisted)
            continue;
        QSignalSpy notified(&settings, property.notifySignal());
        ASSERT_TRUE(property.write(&settings, property.read(&settings))) << property.name();
        EXPECT_EQ(notified.count(), 1) << property.name();
    }
    // The store was emptied before the loop, so a key found here would come from a property meant
    // to live in memory.
    EXPECT_TRUE(storedKeys().isEmpty());
}

TEST_F(SettingsStore, OpenGLModeIsStoredAsZeroOneOrTwo)
{
    // The getter returns the mode as it was set, while the store holds it limited: after 7 the
    // getter says 7 and the store 2. After the next load, the getter would say 2 as well.
    for (const auto& [mode, storedMode] : std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 2}, {7, 2}, {-1, 2}}) {
        QSignalSpy changed(&settings, &SettingsState::openGLVersionModeChanged);
        settings.setOpenGLVersionMode(mode);
        EXPECT_EQ(settings.openGLVersionMode(), mode);
        EXPECT_EQ(stored("override/openglMode").toInt(), storedMode) << mode;
        // The spy is new for each mode, so the count is one each time, also for the first mode, 0,
        // which is the default.
        EXPECT_EQ(changed.count(), 1);
    }
}

TEST_F(SettingsStore, AlgorithmCodeBringsItsDescription)
{
    settings.setAlgorithmName("VANE");
    EXPECT_EQ(settings.algorithmDesc(), "Standard KIV analysis algorithm");
    // The setter does not check the code: an unknown one is stored as it is and merely has no
    // description. The check against the valid codes belongs to the command line.
    settings.setAlgorithmName("XYZW");
    EXPECT_EQ(settings.algorithmDesc(), "");
    EXPECT_EQ(stored("algorithm/name").toString(), "XYZW");
}

// --- command line -------------------------------------------------------------------------

class CommandLine : public SettingsStore {
protected:
    // Loads first, so that each test starts from the defaults and a value that was not applied can
    // be recognised.
    CommandLine() { settings.loadSettings(paths); }

    bool run(const std::vector<std::string>& args)
    {
        // The first entry is the program's name, which the parser skips; without it the first
        // option would be lost. The other pointers refer to the strings in args, which outlive the
        // call.
        std::vector<const char*> argv{"KIVtransfer"};
        for (const std::string& arg : args)
            argv.push_back(arg.c_str());
        return settings.processCommandLineParams(static_cast<int>(argv.size()), argv.data());
    }
};

TEST_F(CommandLine, OptionsAreAppliedOrRefused)
{
    struct Case {
        std::vector<std::string> args;
        bool result;
        const char* algorithm;   // as loaded: "CREA"
        const char* inputFolder; // empty: as loaded
        int openGLMode;          // stored, as loaded: 0
        log::Level level;
        const char* logged;      // empty: nothing logged
    };
    const Case cases[] = {
        {{}, true, "CREA", "", 0, log::Level::INFO, ""},
        {{"-a", "VANE"}, true, "VANE", "", 0, log::Level::INFO, "CL param: algorithm VANE"},
        {{"--algorithm=VANE"}, true, "VANE", "", 0, log::Level::INFO, "CL param: algorithm VANE"},
        {{"-a", "VALI", "-i", "file:///C:/in"}, false, "CREA", "C:/in/", 0, log::Level::WARNING,
         "Invalid algorithm type parameter: VALI"},
        {{"--algorithm", "vane"}, false, "CREA", "", 0, log::Level::WARNING, "Invalid algorithm type parameter: vane"},
        {{"-a", "TEAL"}, false, "CREA", "", 0, log::Level::WARNING, "Invalid algorithm type parameter: TEAL"},
        {{"--in_folder", "/data/in/"}, true, "CREA", "/data/in/", 0, log::Level::INFO, ""},
        {{"-m", "2"}, true, "CREA", "", 2, log::Level::INFO, ""},
        {{"--mode=1"}, true, "CREA", "", 1, log::Level::INFO, ""},
        {{"-m", "7"}, true, "CREA", "", 0, log::Level::INFO, ""},
        {{"--mode=-1"}, true, "CREA", "", 0, log::Level::INFO, ""},
        {{"-o", "C:/anything"}, true, "CREA", "", 0, log::Level::INFO, ""},
        // Library errors: nothing on the line is applied.
        {{"--colour"}, false, "CREA", "", 0, log::Level::WARNING, "ERROR: "},
        {{"-a", "VANE", "-m", "two"}, false, "CREA", "", 0, log::Level::WARNING, "ERROR: "},
        {{"-a", "VANE", "stray"}, false, "CREA", "", 0, log::Level::WARNING, "ERROR: "},
        {{"-a", "VANE", "-a", "VANE"}, false, "CREA", "", 0, log::Level::WARNING, "ERROR: "},
        {{"-i"}, false, "CREA", "", 0, log::Level::WARNING, "ERROR: "},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& arg : c.args)
            line += arg + " ";
        settings.loadSettings(paths);
        // A case such as "-m 2" leaves its mode in the store and loading does not undo that, so it
        // is put back to 0 before each run.
        put("override/openglMode", 0);
        // Created after loading, so that it sees the messages of the run and not those of
        // loadSettings.
        log::ScopedObserver observer;
        EXPECT_EQ(run(c.args), c.result) << line;
        EXPECT_EQ(settings.algorithmName(), c.algorithm) << line;
        EXPECT_EQ(stored("algorithm/name").toString(), c.algorithm) << line;
        const QString inputFolder = *c.inputFolder != '\0' ? QString(c.inputFolder) : documents();
        EXPECT_EQ(settings.inputFolder(), inputFolder) << line;
        EXPECT_EQ(stored("override/openglMode").toInt(), c.openGLMode) << line;
        if (*c.logged == '\0') {
            EXPECT_TRUE(observer.texts().empty()) << line;
        } else {
            EXPECT_TRUE(observer.contains(c.level, c.logged)) << line;
            // One message in total, so a refused line is reported once and with nothing beside it.
            EXPECT_EQ(observer.texts().size(), 1u) << line;
        }
        // The setters write to the store, so the next loadSettings starts from the default folder
        // and algorithm again.
        settings.setInputFolder(documents());
        settings.setAlgorithmName("CREA");
    }
}

TEST_F(CommandLine, AcceptedValuesAreKeptForTheNextRun)
{
    ASSERT_TRUE(run({"-a", "VANE", "-i", "file:///C:/in", "-m", "2"}));
    // A second object has nothing but the store to read from, as a new start of the program would.
    SettingsState nextRun;
    nextRun.loadSettings(paths);
    EXPECT_EQ(nextRun.algorithmName(), "VANE");
    EXPECT_EQ(nextRun.algorithmDesc(), "Standard KIV analysis algorithm");
    EXPECT_EQ(nextRun.inputFolder(), "C:/in/");
    EXPECT_EQ(stored("paths/input").toString(), "C:/in");
    EXPECT_EQ(nextRun.openGLVersionMode(), 2);
}

TEST_F(CommandLine, AdvancedModeWidensTheAlgorithmCodes)
{
    // Set before the options are built, because their help text lists the codes valid in that
    // mode. Without it "TEAL" is refused, as a case above shows.
    settings.setAdvancedMode(true);
    boost::program_options::options_description options;
    settings.addCommandLineOptions(options);
    EXPECT_EQ(settings.getValidAlgorithmCodes(), (std::vector<std::string>{"VANE", "TEAL", "TEAN"}));
    // The false asks for the option's full name; abbreviations do not match.
    EXPECT_EQ(options.find("algorithm", false).description(),
              "Specifies the algorithm to apply to the data.\nOptions are:\n\n"
              "VANE - Standard KIV analysis algorithm"
              "TEAL - Standard algorithm including non wear and lying detection"
              "TEAN - Enhanced KIV algorithm"
              "\nDefault: VANE\n");
    // The algorithm, the input folder, the mode and the option "-o".
    EXPECT_EQ(options.options().size(), 4u);
}

TEST_F(CommandLine, AnyOtherFailureIsLoggedAndStartUpGoesOn)
{
    // Replaces the step that handles the parsed options by one that throws, to reach the handler
    // for exceptions that are not errors of the options library.
    class Failing : public SettingsState {
    public:
        bool processProgramOptions(int, const char* const[], const boost::program_options::options_description&) override
        {
            throw std::runtime_error("no memory for options");
        }
    };
    Failing failing;
    const char* argv[] = {"KIVtransfer", "-a", "VANE"};
    log::ScopedObserver observer;
    // The exception must not leave the call: it is turned into a result of false and one warning
    // that carries its text.
    EXPECT_FALSE(failing.processCommandLineParams(3, argv));
    EXPECT_TRUE(observer.contains(log::Level::WARNING, "Unhandled Exception reached the top of main: no memory for "
                                                       "options, application will now exit"));
}

}  // namespace
}  // namespace kiv

#include "SettingsStateTest.moc"
