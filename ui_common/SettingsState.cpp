/*
 * Holds the settings in member fields, mirrors the persisted ones to QSettings and announces
 * writes by signals. The constructor fills the fields from the key tables without touching the
 * store; loadSettings then sends the stored values through the setters, and the command-line code
 * sends its accepted options through them too. The export and report choices share one array and
 * one table, both indexed by Choice, so setChoice serves them all. QSettings is built without
 * arguments here, so the application's organisation and application names must be set before
 * loadSettings or a persisting setter runs.
 */
#include "ui_common/SettingsState.h"

#include <algorithm>

#include <boost/program_options.hpp>

#include <QSettings>
#include <QVariant>

#include "base/Log.h"
#include "ui_common/Utilities/AppPaths.h"

namespace po = boost::program_options;

namespace kiv {

namespace {

// Every persisted key with its default, group by group. The three "paths/" defaults are the
// documents folder of the application folders (the analysis one followed by "analysis"), so
// they are worked out in loadSettings.
template <class T>
struct Key {
    // The part before the slash is the QSettings group. Changing a text here orphans the value
    // users have already stored under the old one, and they fall back to the default.
    const char* name;
    // T also picks the overload of read, so a quint32 key is converted as a number and a bool key
    // as a truth value.
    T byDefault;
};

// The constructor's description map has no entry for this code, so loading it on a first run
// leaves algorithmDesc empty.
constexpr Key<const char*> kAlgorithmName{"algorithm/name", "CREA"};
constexpr Key<bool> kInvertedCorrection{"algorithm/invCorrect", true};
constexpr Key<quint32> kWearTime{"algorithm/wearTime", 24};
// Seeds the field in the constructor and stands in for a missing key, but loadSettings ends with
// false whatever is read.
constexpr Key<bool> kUprightCorrection{"algorithm/uprightCorrect", false};

constexpr Key<quint32> kValidDayFilter{"visoption/validDayFilter", 0};

constexpr Key<quint32> kMinSedTime{"algoparam/minSedTime", 10};
constexpr Key<quint32> kMinUpTime{"algoparam/minUpTime", 10};

// The folder keys are bare names, not Key objects, because their defaults depend on the AppPaths
// passed to loadSettings.
constexpr const char* kInputFolder = "paths/input";
constexpr const char* kAnalysisFolder = "paths/analysis";
constexpr const char* kTransferFolder = "paths/transfer";
constexpr const char* kAnalysisSubfolder = "analysis";

constexpr Key<quint32> kCustomEpochSeconds{"export/customEpochSeconds", 60};

constexpr Key<int> kOpenGLMode{"override/openglMode", 0};

// The export ("export/") and report ("pdf/") choices, in the order of SettingsState::Choice.
struct ChoiceKey {
    // Key texts and enumerator names do not always match: ExportCsvCustomEpochs is stored as
    // "export/epochsCustom". The table row is what ties them together.
    const char* name;
    bool byDefault;
    // The notify signal as a pointer to member, which lets setChoice emit the right signal without
    // a switch over the choices.
    void (SettingsState::*changed)();
};
// Row n belongs to the Choice with value n: row 0 is ExportCsvDailySummariesSF, row 16
// ExportCsvCustomEpochs, row 40 ExportKivRecordData. A row in the wrong place would load, store
// and signal another choice. A row left out at the end still compiles but holds a null name and a
// null signal pointer, which setChoice would then use.
const std::array<ChoiceKey, SettingsState::ChoiceCount> kChoiceKeys = {{
    {"export/dailySummariesSF", true, &SettingsState::exportCsvDailySummariesSFChanged},
    {"export/averageSummariesSF", true, &SettingsState::exportCsvAverageSummariesSFChanged},
    {"export/dailyValidationSF", true, &SettingsState::exportCsvDailyValidationSFChanged},
    {"export/capacitySF", true, &SettingsState::exportCsvCapacitySFChanged},
    {"export/batterySF", true, &SettingsState::exportCsvBatteryProfilesSFChanged},
    {"export/timeInBedSF", true, &SettingsState::exportCsvTimeInBedSFChanged},
    {"export/dailySummaries", false, &SettingsState::exportCsvDailySummariesChanged},
    {"export/averageSummaries", false, &SettingsState::exportCsvAverageSummariesChanged},
    {"export/dailyValidation", false, &SettingsState::exportCsvDailyValidationChanged},
    {"export/batteryProfile", false, &SettingsState::exportCsvBatteryProfileChanged},
    {"export/timeInBed", false, &SettingsState::exportCsvTimeInBedChanged},
    {"export/events", false, &SettingsState::exportCsvEventsChanged},
    {"export/eventsEx", false, &SettingsState::exportCsvEventsExChanged},
    {"export/steppingBouts", false, &SettingsState::exportCsvSteppingBoutsChanged},
    {"export/uprightBouts", false, &SettingsState::exportCsvUprightBoutsChanged},
    {"export/epochs15s", false, &SettingsState::exportCsv15sEpochsChanged},
    {"export/epochsCustom", false, &SettingsState::exportCsvCustomEpochsChanged},
    {"export/inclinationAM", false, &SettingsState::exportCsvInclinationAMChanged},
    {"export/rawDataUncompressed", false, &SettingsState::exportCsvRawDataUncompressedChanged},
    {"export/rawDataCompressed", false, &SettingsState::exportCsvRawDataCompressedChanged},
    {"export/accelSectorData", false, &SettingsState::exportCsvAccelSectorDataChanged},
    {"export/accelSectors", false, &SettingsState::exportCsvAccelSectorsChanged},
    {"export/processedAccel", false, &SettingsState::exportCsvProcessedAccelChanged},
    {"export/processedAccelSummary", false, &SettingsState::exportCsvProcessedAccelSummaryChanged},
    {"export/magBar", false, &SettingsState::exportCsvMagBarChanged},
    {"export/battery", false, &SettingsState::exportCsvBatteryChanged},
    {"export/temperature", false, &SettingsState::exportCsvTemperatureChanged},
    {"export/fullUncompressedData", false, &SettingsState::exportCsvFullUncompressedDataChanged},
    {"export/risesit", false, &SettingsState::exportCsvRiseSitChanged},
    {"export/sedbouts", false, &SettingsState::exportCsvSedBoutsChanged},
    {"pdf/summaryData", false, &SettingsState::exportPdfSummaryDataChanged},
    {"pdf/hourBars", false, &SettingsState::exportPdfHourBarsChanged},
    {"pdf/spiral", false, &SettingsState::exportPdfSpiralChanged},
    {"pdf/weekSpiral", false, &SettingsState::exportPdfWeekSpiralChanged},
    {"pdf/diagnostics", false, &SettingsState::exportPdfDiagnosticsChanged},
    {"pdf/validation", false, &SettingsState::exportPdfValidationChanged},
    {"pdf/hourlyHeatMaps", false, &SettingsState::exportPdfHourlyHeatMapsChanged},
    {"pdf/dailyHeatMaps", false, &SettingsState::exportPdfDailyHeatMapsChanged},
    {"pdf/tibdetails", false, &SettingsState::exportPdfTibDetailsChanged},
    {"pdf/risesit", false, &SettingsState::exportPdfRiseSitTransitionsChanged},
    {"export/kivrecorddata", false, &SettingsState::exportKivRecordDataChanged},
}};

// Loading reads the choices up to this one, then the custom epoch length, then the rest.
constexpr std::size_t kChoicesBeforeEpochLength = SettingsState::ExportCsvCustomEpochs + 1;

constexpr const char* kUrlPrefix = "file:///";

// The store is opened afresh for every write, so each value is on its way to disk at once.
void store(const char* key, const QVariant& value)
{
    QSettings().setValue(key, value);
}

// Integers are read as signed 32-bit numbers: a text that is no number reads as 0.
quint32 read(const QSettings& settings, const Key<quint32>& key)
{
    // A missing key gives the default, but a key holding unreadable text gives 0: for wearTime, no
    // entry reads as 24 and "abc" as 0. The cast wraps negative numbers, so a stored "-1" comes
    // out as 4294967295.
    return static_cast<quint32>(settings.value(key.name, key.byDefault).toInt());
}

bool read(const QSettings& settings, const Key<bool>& key)
{
    // QVariant turns the texts "false", "0" and the empty text into false and other texts into
    // true, so a damaged entry tends to read as true rather than as the default.
    return settings.value(key.name, key.byDefault).toBool();
}

QString withoutUrlPrefix(QString folder)
{
    return folder.remove(kUrlPrefix);
}

// Looks for a forward slash alone. "C:/data" becomes "C:/data/" and "C:/data/" stays as it is,
// while an empty text becomes "/", which is why setTransferFilesFolder tests for empty first.
QString withTrailingSlash(const QString& folder)
{
    return folder.endsWith('/') ? folder : folder + '/';
}

// Maps 0 to 0, 1 to 1 and anything else, negatives included, to 2. Applying it twice changes
// nothing, so a loaded mode can pass through the setter again.
int storedOpenGLMode(int mode)
{
    return mode == 0 || mode == 1 ? mode : 2;
}

}  // namespace

// The defaults come from the same Key constants that loadSettings uses, so an object that was
// never loaded agrees with a first run on these values. The algorithm name, its description and
// the folders stay empty until they are set.
SettingsState::SettingsState()
    : algorithmDescriptions{
          {"TEAL", "Standard algorithm including non wear and lying detection"},
          {"TEAN", "Enhanced KIV algorithm"},
          {"VALI", "Validation only algorithm"},
          {"VANE", "Standard KIV analysis algorithm"},
      },
      autoCorrectInverted_(kInvertedCorrection.byDefault),
      uprightCorrection_(kUprightCorrection.byDefault),
      validDayFilter_(kValidDayFilter.byDefault),
      wearTimeProtocol_(kWearTime.byDefault),
      minSedTime_(kMinSedTime.byDefault),
      minUpTime_(kMinUpTime.byDefault),
      customEpochsSeconds_(kCustomEpochSeconds.byDefault),
      openGLVersionMode_(kOpenGLMode.byDefault)
{
    // The array has no initialiser of its own, so this loop must cover every index before a getter
    // reads it. It writes the fields directly: going through setChoice would overwrite the user's
    // stored choices with defaults.
    for (std::size_t c = 0; c < ChoiceCount; ++c)
        choices[c] = kChoiceKeys[c].byDefault;
}

// Reads each key and hands the value to its setter, which writes it back and signals, so connected
// slots run while later values are still unloaded.
void SettingsState::loadSettings(const AppPaths& appPaths)
{
    const QString documents = QString::fromStdString(appPaths.documentsFolder);
    // Must come before setTransferFilesFolder below, which falls back on it when the stored folder
    // is an empty text.
    defaultTransferFolder = documents;
    // Stays open for the whole load while the setters write through QSettings objects of their
    // own; objects for the same store in one process see each other's changes at once.
    const QSettings settings;
    setAlgorithmName(settings.value(kAlgorithmName.name, kAlgorithmName.byDefault).toString());
    setAutoCorrectInverted(read(settings, kInvertedCorrection));
    setWearTimeProtocol(read(settings, kWearTime));
    setUprightCorrection(read(settings, kUprightCorrection));
    setValidDayFilter(read(settings, kValidDayFilter));
    // The upright correction always starts off, whatever the last run left.
    setUprightCorrection(false);
    setMinSedTime(read(settings, kMinSedTime));
    setMinUpTime(read(settings, kMinUpTime));
    setInputFolder(settings.value(kInputFolder, documents).toString());
    // The two parts are joined without a separator, so documentsFolder has to end in a slash:
    // "C:/Docs/" gives "C:/Docs/analysis".
    setAnalysisOutputFolder(settings.value(kAnalysisFolder, documents + kAnalysisSubfolder).toString());
    setTransferFilesFolder(settings.value(kTransferFolder, documents).toString());
    for (std::size_t c = 0; c < ChoiceCount; ++c) {
        // The constant is 17, so the epoch length is loaded after choice 16,
        // ExportCsvCustomEpochs, and before choice 17, ExportCsvInclinationAM. Slots therefore see
        // the signals in that order.
        if (c == kChoicesBeforeEpochLength)
            setCustomEpochsSeconds(read(settings, kCustomEpochSeconds));
        setChoice(static_cast<Choice>(c), settings.value(kChoiceKeys[c].name, kChoiceKeys[c].byDefault).toBool());
    }
    // Normalised before the setter as well, because the setter keeps the raw mode in memory: a
    // stored 7 would otherwise show as 7 in the property while the store held 2.
    setOpenGLVersionMode(storedOpenGLMode(settings.value(kOpenGLMode.name, kOpenGLMode.byDefault).toInt()));
}

// --- setters ------------------------------------------------------------------------------

void SettingsState::setSuperUser(bool on)
{
    superUser_ = on;
    emit superUserChanged();
}

void SettingsState::setAdvancedMode(bool on)
{
    bAdvancedMode_ = on;
    emit advancedModeChanged();
}

void SettingsState::setInputFolder(const QString& folder)
{
    const QString stripped = withoutUrlPrefix(folder);
    store(kInputFolder, stripped);
    inputFolder_ = withTrailingSlash(stripped);
    emit inputFolderChanged();
}

void SettingsState::setAnalysisOutputFolder(const QString& folder)
{
    const QString stripped = withoutUrlPrefix(folder);
    store(kAnalysisFolder, stripped);
    analysisOutputFolder_ = withTrailingSlash(stripped);
    emit analysisOutputFolderChanged();
}

void SettingsState::setTransferFilesFolder(const QString& folder)
{
    // Downloads are written here: an empty text must not become "/".
    const QString stripped = withoutUrlPrefix(folder);
    // A stored empty text is a present key, so the fallback given to value() in loadSettings does
    // not apply to it; this line is what turns it into the documents folder.
    const QString chosen = stripped.isEmpty() ? defaultTransferFolder : stripped;
    store(kTransferFolder, chosen);
    // Before loading no default is known yet; the folder then stays empty.
    transferFilesFolder_ = chosen.isEmpty() ? QString() : withTrailingSlash(chosen);
    emit transferFilesFolderChanged();
}

void SettingsState::setAlgorithmName(const QString& code)
{
    algorithmName_ = code;
    // The new code is already in the field, so a slot on algorithmDescChanged reads a matching
    // name and description. The store still holds the old code at that moment.
    setAlgorithmDesc(QString::fromStdString(algorithmDescriptions[code.toStdString()]));
    store(kAlgorithmName.name, code);
    emit algorithmNameChanged();
}

void SettingsState::setAlgorithmDesc(const QString& description)
{
    algorithmDesc_ = description;
    emit algorithmDescChanged();
}

void SettingsState::setWearTimeProtocol(quint32 hours)
{
    wearTimeProtocol_ = hours;
    store(kWearTime.name, hours);
    emit wearTimeProtocolChanged();
}

void SettingsState::setAutoCorrectInverted(bool on)
{
    autoCorrectInverted_ = on;
    store(kInvertedCorrection.name, on);
    emit autoCorrectInvertedChanged();
}

void SettingsState::setUprightCorrection(bool on)
{
    uprightCorrection_ = on;
    store(kUprightCorrection.name, on);
    emit uprightCorrectionChanged();
}

void SettingsState::setValidDayFilter(quint32 filter)
{
    validDayFilter_ = filter;
    store(kValidDayFilter.name, filter);
    emit validDayFilterChanged();
}

void SettingsState::setTIB_numCombinedSedBouts(quint32 bouts)
{
    TIB_numCombinedSedBouts_ = bouts;
    emit TIB_numCombinedSedBoutsChanged();
}

void SettingsState::setTIB_combinedSedentaryThreshold(double threshold)
{
    TIB_combinedSedentaryThreshold_ = threshold;
    emit TIB_combinedSedentaryThresholdChanged();
}

void SettingsState::setTIB_sedentarySkipTime(quint32 minutes)
{
    TIB_sedentarySkipTime_ = minutes;
    emit TIB_sedentarySkipTimeChanged();
}

void SettingsState::setTIB_sedentaryTimeThreshold(quint32 minutes)
{
    TIB_sedentaryTimeThreshold_ = minutes;
    emit TIB_sedentaryTimeThresholdChanged();
}

void SettingsState::setTIB_uprightTimeThreshold(quint32 minutes)
{
    TIB_uprightTimeThreshold_ = minutes;
    emit TIB_uprightTimeThresholdChanged();
}

void SettingsState::setTIB_numStepsThreshold(quint32 steps)
{
    TIB_numStepsThreshold_ = steps;
    emit TIB_numStepsThresholdChanged();
}

void SettingsState::setMinSedTime(quint32 minutes)
{
    minSedTime_ = minutes;
    store(kMinSedTime.name, minutes);
    emit minSedTimeChanged();
}

void SettingsState::setMinUpTime(quint32 minutes)
{
    minUpTime_ = minutes;
    store(kMinUpTime.name, minutes);
    emit minUpTimeChanged();
}

void SettingsState::setCustomEpochsSeconds(quint32 seconds)
{
    customEpochsSeconds_ = seconds;
    store(kCustomEpochSeconds.name, seconds);
    emit customEpochsSecondsChanged();
}

void SettingsState::setOpenGLVersionMode(int mode)
{
    // The property keeps the mode as given while the store gets 0, 1 or 2. After setting 5, this
    // run reads 5 and the next one loads 2.
    openGLVersionMode_ = mode;
    store(kOpenGLMode.name, storedOpenGLMode(mode));
    emit openGLVersionModeChanged();
}

// The single path for writing a choice: field first, then store, then signal, so a slot finds both
// up to date. The index is not checked, so c must be below ChoiceCount.
void SettingsState::setChoice(Choice c, bool on)
{
    choices[c] = on;
    store(kChoiceKeys[c].name, on);
    emit(this->*kChoiceKeys[c].changed)();
}

// --- command line -------------------------------------------------------------------------

bool SettingsState::processCommandLineParams(int argc, const char* const argv[])
{
    // Covers building the options as well as applying them. Options applied before an exception
    // stay applied and stored.
    try {
        po::options_description all;
        po::options_description extra("\nOptions");
        po::options_description standard("\nOptions");
        addExtraCommandLineOptions(extra);
        addCommandLineOptions(standard);
        all.add(extra).add(standard);
        // processProgramOptions reports trouble as true and this method reports success as true,
        // hence the negation.
        return !processProgramOptions(argc, argv, all);
    } catch (const std::exception& e) {
        KIVLOG(WARNING) << "Unhandled Exception reached the top of main: " << e.what()
                        << ", application will now exit";
        return false;
    }
}

void SettingsState::addExtraCommandLineOptions(po::options_description& /*options*/) {}

void SettingsState::addCommandLineOptions(po::options_description& options)
{
    // Codes are appended to what the list already holds, so each call adds them again.
    validAlgorithmCodes.emplace_back("VANE");
    // Read at this moment: switching advanced mode on afterwards does not make "TEAL" or "TEAN"
    // acceptable on the command line.
    if (bAdvancedMode_) {
        validAlgorithmCodes.emplace_back("TEAL");
        validAlgorithmCodes.emplace_back("TEAN");
    }
    std::string algorithmHelp = "Specifies the algorithm to apply to the data.\nOptions are:\n\n";
    for (const std::string& code : validAlgorithmCodes)
        algorithmHelp += code + " - " + algorithmDescriptions[code];
    algorithmHelp += "\nDefault: VANE\n";

    options.add_options()("algorithm,a", po::value<std::string>(), algorithmHelp.c_str())(
        "in_folder,i", po::value<std::string>(),
        "The path to a folder containing datx files to process. All datx files found in the folder and any sub "
        "folders are processed. If the path contains spaces, enclose in double quotes.The path can be absolute "
        "or relative to the executable path, with or without a trailing slash.\n\nDefault : containing folder "
        "of executable.\n")(
        "out_folder,o", po::value<std::string>(),
        "The path to a folder to output the analysis files. If the path contains spaces, enclose in double "
        "quotes. The path can be absolute or relative to the executable path, with or without a trailing "
        "slash. If the specified output folder does not exist, the folder is created.\n\nDefault : containing "
        "folder of executable.\n")("mode,m", po::value<int>(), "OpenGL mode");
}

bool SettingsState::processProgramOptions(int argc, const char* const argv[], const po::options_description& options)
{
    // Parsing fills this map completely before a setter runs, so a bad value such as a non-numeric
    // mode is caught while the settings are still untouched.
    po::variables_map given;
    try {
        // No positional arguments are taken: a stray one is an error, not something ignored.
        const po::positional_options_description noPositionals;
        po::store(po::command_line_parser(argc, argv).options(options).positional(noPositionals).run(), given);
    } catch (const po::error& e) {
        // Nothing was applied yet: the loaded settings stand.
        KIVLOG(WARNING) << "ERROR: " << e.what();
        return true;
    }

    // A refused algorithm does not stop the rest: with an unknown code and a valid in_folder, the
    // folder is still applied and the result is true.
    bool refused = false;
    // The count test guards the read below: calling as<> on an option that was not given throws.
    if (given.count("algorithm") != 0) {
        const std::string code = given["algorithm"].as<std::string>();
        if (std::find(validAlgorithmCodes.begin(), validAlgorithmCodes.end(), code) != validAlgorithmCodes.end()) {
            setAlgorithmName(QString::fromStdString(code));
            KIVLOG(INFO) << "CL param: algorithm " << code;
        } else {
            KIVLOG(WARNING) << "Invalid algorithm type parameter: " << code;
            refused = true;
        }
    }
    if (given.count("in_folder") != 0)
        setInputFolder(QString::fromStdString(given["in_folder"].as<std::string>()));
    if (given.count("mode") != 0) {
        const int mode = given["mode"].as<int>();
        // Unknown modes become 0 here, whereas storedOpenGLMode turns them into 2: "--mode 7" is
        // held and stored as 0, but setOpenGLVersionMode(7) stores 2.
        setOpenGLVersionMode(mode == 2 || mode == 1 ? mode : 0);
    }
    return refused;
}

}  // namespace kiv
