/*
 * Exposes application settings to QML as properties that are read from memory and written through
 * setters. The on/off export and report choices all live in one array indexed by the Choice enum;
 * their named getters and setters are thin wrappers over choice() and setChoice(). The other
 * values have a field, a getter, a setter and a signal of their own. An object starts with
 * built-in defaults, loadSettings replaces them with the stored values, and the command line may
 * then override some. A derived tool can hook into loading, option registration and option
 * processing through the virtual methods.
 */
#pragma once
// The settings shared by the family's desktop tools, as QML sees them: every value is a
// property whose setter notifies on every write, even of the value already held.
//
// Persisted values (algorithm, valid-day and wear-time choices, folders, export and report
// choices, an OpenGL mode) live in Qt's settings store under the organisation and application
// names; each setter writes its key at once, and loadSettings reads every key with its default
// and writes it straight back, so after a first run the store holds every key. The super-user
// and advanced-mode flags, the algorithm's description and the time-in-bed parameters are kept
// in memory only. The command line (processCommandLineParams) applies its options through the
// same setters, so a value given there is kept for later runs.

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

namespace boost::program_options {
// Declared rather than included, so that files using the settings don't pull in Boost. References
// are enough for the signatures below; code that builds or fills an options_description needs the
// Boost header.
class options_description;
}

namespace kiv {

// Passed by reference alone, so the declaration suffices here. An override of loadSettings that
// reads its folders must include the AppPaths header itself.
struct AppPaths;

// Being a QObject, it cannot be copied: share it by pointer or reference. The setters are ordinary
// member functions, neither slots nor invokable, so QML reaches them by assigning to the
// properties. A new persisted value needs a property, field, getter, setter and signal here, and a
// key plus a line in loadSettings in the source file; a new on/off choice goes through Choice and
// its key table instead.
class SettingsState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool superUser READ superUser WRITE setSuperUser NOTIFY superUserChanged)
    Q_PROPERTY(bool bAdvancedMode READ bAdvancedMode WRITE setAdvancedMode NOTIFY advancedModeChanged)
    Q_PROPERTY(QString inputFolder READ inputFolder WRITE setInputFolder NOTIFY inputFolderChanged)
    Q_PROPERTY(QString transferFilesFolder READ transferFilesFolder WRITE setTransferFilesFolder
                   NOTIFY transferFilesFolderChanged)
    Q_PROPERTY(QString analysisOutputFolder READ analysisOutputFolder WRITE setAnalysisOutputFolder
                   NOTIFY analysisOutputFolderChanged)
    Q_PROPERTY(QString algorithmName READ algorithmName WRITE setAlgorithmName NOTIFY algorithmNameChanged)
    Q_PROPERTY(QString algorithmDesc READ algorithmDesc WRITE setAlgorithmDesc NOTIFY algorithmDescChanged)
    Q_PROPERTY(quint32 wearTimeProtocol READ wearTimeProtocol WRITE setWearTimeProtocol NOTIFY wearTimeProtocolChanged)
    Q_PROPERTY(bool autoCorrectInverted READ autoCorrectInverted WRITE setAutoCorrectInverted
                   NOTIFY autoCorrectInvertedChanged)
    Q_PROPERTY(bool uprightCorrection READ uprightCorrection WRITE setUprightCorrection NOTIFY uprightCorrectionChanged)
    Q_PROPERTY(quint32 validDayFilter READ validDayFilter WRITE setValidDayFilter NOTIFY validDayFilterChanged)
    Q_PROPERTY(quint32 TIB_numCombinedSedBouts READ TIB_numCombinedSedBouts WRITE setTIB_numCombinedSedBouts
                   NOTIFY TIB_numCombinedSedBoutsChanged)
    Q_PROPERTY(double TIB_combinedSedentaryThreshold READ TIB_combinedSedentaryThreshold
                   WRITE setTIB_combinedSedentaryThreshold
                   NOTIFY TIB_combinedSedentaryThresholdChanged)
    Q_PROPERTY(quint32 TIB_sedentarySkipTime READ TIB_sedentarySkipTime WRITE setTIB_sedentarySkipTime
                   NOTIFY TIB_sedentarySkipTimeChanged)
    Q_PROPERTY(quint32 TIB_sedentaryTimeThreshold READ TIB_sedentaryTimeThreshold WRITE setTIB_sedentaryTimeThreshold
                   NOTIFY TIB_sedentaryTimeThresholdChanged)
    Q_PROPERTY(quint32 TIB_uprightTimeThreshold READ TIB_uprightTimeThreshold WRITE setTIB_uprightTimeThreshold
                   NOTIFY TIB_uprightTimeThresholdChanged)
    Q_PROPERTY(quint32 TIB_numStepsThreshold READ TIB_numStepsThreshold WRITE setTIB_numStepsThreshold
                   NOTIFY TIB_numStepsThresholdChanged)
    Q_PROPERTY(quint32 minSedTime READ minSedTime WRITE setMinSedTime NOTIFY minSedTimeChanged)
    Q_PROPERTY(quint32 minUpTime READ minUpTime WRITE setMinUpTime NOTIFY minUpTimeChanged)
    Q_PROPERTY(bool exportCsvDailySummariesSF READ exportCsvDailySummariesSF WRITE setExportCsvDailySummariesSF
                   NOTIFY exportCsvDailySummariesSFChanged)
    Q_PROPERTY(bool exportCsvAverageSummariesSF READ exportCsvAverageSummariesSF WRITE setExportCsvAverageSummariesSF
                   NOTIFY exportCsvAverageSummariesSFChanged)
    Q_PROPERTY(bool exportCsvDailyValidationSF READ exportCsvDailyValidationSF WRITE setExportCsvDailyValidationSF
                   NOTIFY exportCsvDailyValidationSFChanged)
    Q_PROPERTY(bool exportCsvCapacitySF READ exportCsvCapacitySF WRITE setExportCsvCapacitySF
                   NOTIFY exportCsvCapacitySFChanged)
    Q_PROPERTY(bool exportBatteryProfilesSF READ exportBatteryProfilesSF WRITE setExportCsvBatteryProfilesSF
                   NOTIFY exportCsvBatteryProfilesSFChanged)
    Q_PROPERTY(bool exportCsvTimeInBedSF READ exportCsvTimeInBedSF WRITE setExportCsvTimeInBedSF
                   NOTIFY exportCsvTimeInBedSFChanged)
    Q_PROPERTY(bool exportCsvDailySummaries READ exportCsvDailySummaries WRITE setExportCsvDailySummaries
                   NOTIFY exportCsvDailySummariesChanged)
    Q_PROPERTY(bool exportCsvAverageSummaries READ exportCsvAverageSummaries WRITE setExportCsvAverageSummaries
                   NOTIFY exportCsvAverageSummariesChanged)
    Q_PROPERTY(bool exportCsvDailyValidation READ exportCsvDailyValidation WRITE setExportCsvDailyValidation
                   NOTIFY exportCsvDailyValidationChanged)
    Q_PROPERTY(bool exportCsvBatteryProfile READ exportCsvBatteryProfile WRITE setExportCsvBatteryProfile
                   NOTIFY exportCsvBatteryProfileChanged)
    Q_PROPERTY(bool exportCsvTimeInBed READ exportCsvTimeInBed WRITE setExportCsvTimeInBed
                   NOTIFY exportCsvTimeInBedChanged)
    Q_PROPERTY(bool exportCsvEvents READ exportCsvEvents WRITE setExportCsvEvents NOTIFY exportCsvEventsChanged)
    Q_PROPERTY(bool exportCsvEventsEx READ exportCsvEventsEx WRITE setExportCsvEventsEx NOTIFY exportCsvEventsExChanged)
    Q_PROPERTY(bool exportCsvSteppingBouts READ exportCsvSteppingBouts WRITE setExportCsvSteppingBouts
                   NOTIFY exportCsvSteppingBoutsChanged)
    Q_PROPERTY(bool exportCsvUprightBouts READ exportCsvUprightBouts WRITE setExportCsvUprightBouts
                   NOTIFY exportCsvUprightBoutsChanged)
    Q_PROPERTY(bool exportCsv15sEpochs READ exportCsv15sEpochs WRITE setExportCsv15sEpochs
                   NOTIFY exportCsv15sEpochsChanged)
    Q_PROPERTY(bool exportCsvCustomEpochs READ exportCsvCustomEpochs WRITE setExportCsvCustomEpochs
                   NOTIFY exportCsvCustomEpochsChanged)
    Q_PROPERTY(quint32 customEpochsSeconds READ customEpochsSeconds WRITE setCustomEpochsSeconds
                   NOTIFY customEpochsSecondsChanged)
    Q_PROPERTY(bool exportCsvInclinationAM READ exportCsvInclinationAM WRITE setExportCsvInclinationAM
                   NOTIFY exportCsvInclinationAMChanged)
    Q_PROPERTY(bool exportCsvRawDataUncompressed READ exportCsvRawDataUncompressed WRITE setExportCsvRawDataUncompressed
                   NOTIFY exportCsvRawDataUncompressedChanged)
    Q_PROPERTY(bool exportCsvRawDataCompressed READ exportCsvRawDataCompressed WRITE setExportCsvRawDataCompressed
                   NOTIFY exportCsvRawDataCompressedChanged)
    Q_PROPERTY(bool exportCsvAccelSectorData READ exportCsvAccelSectorData WRITE setExportCsvAccelSectorData
                   NOTIFY exportCsvAccelSectorDataChanged)
    Q_PROPERTY(bool exportCsvAccelSectors READ exportCsvAccelSectors WRITE setExportCsvAccelSectors
                   NOTIFY exportCsvAccelSectorsChanged)
    Q_PROPERTY(bool exportCsvProcessedAccel READ exportCsvProcessedAccel WRITE setExportCsvProcessedAccel
                   NOTIFY exportCsvProcessedAccelChanged)
    Q_PROPERTY(bool exportCsvProcessedAccelSummary READ exportCsvProcessedAccelSummary
                   WRITE setExportCsvProcessedAccelSummary
                   NOTIFY exportCsvProcessedAccelSummaryChanged)
    Q_PROPERTY(bool exportCsvMagBar READ exportCsvMagBar WRITE setExportCsvMagBar NOTIFY exportCsvMagBarChanged)
    Q_PROPERTY(bool exportCsvBattery READ exportCsvBattery WRITE setExportCsvBattery NOTIFY exportCsvBatteryChanged)
    Q_PROPERTY(bool exportCsvTemperature READ exportCsvTemperature WRITE setExportCsvTemperature
                   NOTIFY exportCsvTemperatureChanged)
    Q_PROPERTY(bool exportCsvFullUncompressedData READ exportCsvFullUncompressedData
                   WRITE setExportCsvFullUncompressedData
                   NOTIFY exportCsvFullUncompressedDataChanged)
    Q_PROPERTY(bool exportCsvRiseSit READ exportCsvRiseSit WRITE setExportCsvRiseSit NOTIFY exportCsvRiseSitChanged)
    Q_PROPERTY(bool exportCsvSedBouts READ exportCsvSedBouts WRITE setExportCsvSedBouts NOTIFY exportCsvSedBoutsChanged)
    Q_PROPERTY(bool exportPdfSummaryData READ exportPdfSummaryData WRITE setExportPdfSummaryData
                   NOTIFY exportPdfSummaryDataChanged)
    Q_PROPERTY(bool exportPdfHourBars READ exportPdfHourBars WRITE setExportPdfHourBars NOTIFY exportPdfHourBarsChanged)
    Q_PROPERTY(bool exportPdfSpiral READ exportPdfSpiral WRITE setExportPdfSpiral NOTIFY exportPdfSpiralChanged)
    Q_PROPERTY(bool exportPdfWeekSpiral READ exportPdfWeekSpiral WRITE setExportPdfWeekSpiral
                   NOTIFY exportPdfWeekSpiralChanged)
    Q_PROPERTY(bool exportPdfDiagnostics READ exportPdfDiagnostics WRITE setExportPdfDiagnostics
                   NOTIFY exportPdfDiagnosticsChanged)
    Q_PROPERTY(bool exportPdfValidation READ exportPdfValidation WRITE setExportPdfValidation
                   NOTIFY exportPdfValidationChanged)
    Q_PROPERTY(bool exportPdfHourlyHeatMaps READ exportPdfHourlyHeatMaps WRITE setExportPdfHourlyHeatMaps
                   NOTIFY exportPdfHourlyHeatMapsChanged)
    Q_PROPERTY(bool exportPdfDailyHeatMaps READ exportPdfDailyHeatMaps WRITE setExportPdfDailyHeatMaps
                   NOTIFY exportPdfDailyHeatMapsChanged)
    Q_PROPERTY(bool exportPdfTibDetails READ exportPdfTibDetails WRITE setExportPdfTibDetails
                   NOTIFY exportPdfTibDetailsChanged)
    Q_PROPERTY(bool exportPdfRiseSitTransitions READ exportPdfRiseSitTransitions WRITE setExportPdfRiseSitTransitions
                   NOTIFY exportPdfRiseSitTransitionsChanged)
    Q_PROPERTY(bool exportKivRecordData READ exportKivRecordData WRITE setExportKivRecordData
                   NOTIFY exportKivRecordDataChanged)

public:
    // The export and report choices, in the order they are loaded.
    enum Choice : std::size_t {
        // Values count up from 0 and index both the choices array and the key table in the source
        // file. A new choice must be inserted at the same position in both. The store is keyed by
        // text, so renumbering does not disturb values already saved.
        ExportCsvDailySummariesSF,
        ExportCsvAverageSummariesSF,
        ExportCsvDailyValidationSF,
        ExportCsvCapacitySF,
        // Its enumerator, property and getter lack the "Csv" that its setter and signal carry. It
        // is stored as "export/batterySF" and is separate from ExportCsvBatteryProfile and
        // ExportCsvBattery below.
        ExportBatteryProfilesSF,
        ExportCsvTimeInBedSF,
        ExportCsvDailySummaries,
        ExportCsvAverageSummaries,
        ExportCsvDailyValidation,
        // Stored as "export/batteryProfile", while ExportCsvBattery further down uses
        // "export/battery". The two are independent switches.
        ExportCsvBatteryProfile,
        ExportCsvTimeInBed,
        ExportCsvEvents,
        ExportCsvEventsEx,
        ExportCsvSteppingBouts,
        ExportCsvUprightBouts,
        ExportCsv15sEpochs,
        // Value 16, and the anchor for loading the custom epoch length: the source file derives
        // its position from this enumerator, so the length keeps following this choice if the list
        // is reordered.
        ExportCsvCustomEpochs,
        ExportCsvInclinationAM,
        ExportCsvRawDataUncompressed,
        ExportCsvRawDataCompressed,
        ExportCsvAccelSectorData,
        ExportCsvAccelSectors,
        ExportCsvProcessedAccel,
        ExportCsvProcessedAccelSummary,
        ExportCsvMagBar,
        ExportCsvBattery,
        ExportCsvTemperature,
        ExportCsvFullUncompressedData,
        // Stored as "export/risesit"; the report choice ExportPdfRiseSitTransitions uses
        // "pdf/risesit", so the group is all that keeps the two keys apart.
        ExportCsvRiseSit,
        ExportCsvSedBouts,
        // From here to ExportPdfRiseSitTransitions, values 30 to 39, the keys are in the "pdf"
        // group instead of "export".
        ExportPdfSummaryData,
        ExportPdfHourBars,
        ExportPdfSpiral,
        ExportPdfWeekSpiral,
        ExportPdfDiagnostics,
        ExportPdfValidation,
        ExportPdfHourlyHeatMaps,
        ExportPdfDailyHeatMaps,
        ExportPdfTibDetails,
        ExportPdfRiseSitTransitions,
        // Follows the report choices but is stored in the "export" group, as
        // "export/kivrecorddata".
        ExportKivRecordData,
        // Gives the size of both arrays, 41 at present, so it must stay last. It is not a choice:
        // passing it to choice() or setChoice() would index one past the end.
        ChoiceCount
    };

    // Sets defaults in memory, emits nothing and leaves the store as it was. Until loadSettings
    // runs, the algorithm name and the folders are empty and an empty transfer folder has no
    // default to fall back on.
    SettingsState();

    // An override should call this version too, or the stored values and the default transfer
    // folder are not picked up. Calling it again rereads the store and signals every persisted
    // value once more, while the time-in-bed parameters keep what they have.
    virtual void loadSettings(const AppPaths& appPaths);

    // Applies the options given on the command line; false when one was refused or the line
    // could not be read. Never throws: start-up goes on with the loaded settings either way.
    bool processCommandLineParams(int argc, const char* const argv[]);
    // Fills the list of accepted algorithm codes and adds this family's options to `options`.
    void addCommandLineOptions(boost::program_options::options_description& options);
    // For a tool's own options; none here.
    virtual void addExtraCommandLineOptions(boost::program_options::options_description& options);
    // True when an option was refused or the library reported an error.
    virtual bool processProgramOptions(int argc, const char* const argv[],
                                       const boost::program_options::options_description& options);

    // Empty until addCommandLineOptions has run; then it holds "VANE", plus "TEAL" and "TEAN" if
    // advanced mode was on. The reference is to the live list, so iterators into it do not survive
    // a later append.
    const std::vector<std::string>& getValidAlgorithmCodes() const { return validAlgorithmCodes; }

    // The getters return what is in memory and don't consult the store, so a change another
    // process makes there stays unseen until the next loadSettings.
    bool superUser() const { return superUser_; }
    bool bAdvancedMode() const { return bAdvancedMode_; }
    // Once set it ends in "/", so a file name can be appended directly; before that it is empty.
    QString inputFolder() const { return inputFolder_; }
    // Either empty, when no folder was given and no default is known yet, or ending in "/". Test
    // for empty before appending a file name, or the result is a relative path.
    QString transferFilesFolder() const { return transferFilesFolder_; }
    QString analysisOutputFolder() const { return analysisOutputFolder_; }
    QString algorithmName() const { return algorithmName_; }
    // Normally follows algorithmName, but setAlgorithmDesc can replace it on its own, so it is no
    // reliable way to tell which algorithm is chosen.
    QString algorithmDesc() const { return algorithmDesc_; }
    quint32 wearTimeProtocol() const { return wearTimeProtocol_; }
    bool autoCorrectInverted() const { return autoCorrectInverted_; }
    // False after each loadSettings, so true means that it was switched on since then.
    bool uprightCorrection() const { return uprightCorrection_; }
    quint32 validDayFilter() const { return validDayFilter_; }
    quint32 TIB_numCombinedSedBouts() const { return TIB_numCombinedSedBouts_; }
    double TIB_combinedSedentaryThreshold() const { return TIB_combinedSedentaryThreshold_; }
    quint32 TIB_sedentarySkipTime() const { return TIB_sedentarySkipTime_; }
    quint32 TIB_sedentaryTimeThreshold() const { return TIB_sedentaryTimeThreshold_; }
    quint32 TIB_uprightTimeThreshold() const { return TIB_uprightTimeThreshold_; }
    quint32 TIB_numStepsThreshold() const { return TIB_numStepsThreshold_; }
    quint32 minSedTime() const { return minSedTime_; }
    quint32 minUpTime() const { return minUpTime_; }
    // A property's READ needs a named function without arguments, hence one wrapper per choice
    // around the indexed choice().
    bool exportCsvDailySummariesSF() const { return choice(ExportCsvDailySummariesSF); }
    bool exportCsvAverageSummariesSF() const { return choice(ExportCsvAverageSummariesSF); }
    bool exportCsvDailyValidationSF() const { return choice(ExportCsvDailyValidationSF); }
    bool exportCsvCapacitySF() const { return choice(ExportCsvCapacitySF); }
    bool exportBatteryProfilesSF() const { return choice(ExportBatteryProfilesSF); }
    bool exportCsvTimeInBedSF() const { return choice(ExportCsvTimeInBedSF); }
    bool exportCsvDailySummaries() const { return choice(ExportCsvDailySummaries); }
    bool exportCsvAverageSummaries() const { return choice(ExportCsvAverageSummaries); }
    bool exportCsvDailyValidation() const { return choice(ExportCsvDailyValidation); }
    bool exportCsvBatteryProfile() const { return choice(ExportCsvBatteryProfile); }
    bool exportCsvTimeInBed() const { return choice(ExportCsvTimeInBed); }
    bool exportCsvEvents() const { return choice(ExportCsvEvents); }
    bool exportCsvEventsEx() const { return choice(ExportCsvEventsEx); }
    bool exportCsvSteppingBouts() const { return choice(ExportCsvSteppingBouts); }
    bool exportCsvUprightBouts() const { return choice(ExportCsvUprightBouts); }
    bool exportCsv15sEpochs() const { return choice(ExportCsv15sEpochs); }
    bool exportCsvCustomEpochs() const { return choice(ExportCsvCustomEpochs); }
    // A number with a field of its own, kept whether or not exportCsvCustomEpochs is on; turning
    // that choice off does not reset the length.
    quint32 customEpochsSeconds() const { return customEpochsSeconds_; }
    bool exportCsvInclinationAM() const { return choice(ExportCsvInclinationAM); }
    bool exportCsvRawDataUncompressed() const { return choice(ExportCsvRawDataUncompressed); }
    bool exportCsvRawDataCompressed() const { return choice(ExportCsvRawDataCompressed); }
    bool exportCsvAccelSectorData() const { return choice(ExportCsvAccelSectorData); }
    bool exportCsvAccelSectors() const { return choice(ExportCsvAccelSectors); }
    bool exportCsvProcessedAccel() const { return choice(ExportCsvProcessedAccel); }
    bool exportCsvProcessedAccelSummary() const { return choice(ExportCsvProcessedAccelSummary); }
    bool exportCsvMagBar() const { return choice(ExportCsvMagBar); }
    bool exportCsvBattery() const { return choice(ExportCsvBattery); }
    bool exportCsvTemperature() const { return choice(ExportCsvTemperature); }
    bool exportCsvFullUncompressedData() const { return choice(ExportCsvFullUncompressedData); }
    bool exportCsvRiseSit() const { return choice(ExportCsvRiseSit); }
    bool exportCsvSedBouts() const { return choice(ExportCsvSedBouts); }
    bool exportPdfSummaryData() const { return choice(ExportPdfSummaryData); }
    bool exportPdfHourBars() const { return choice(ExportPdfHourBars); }
    bool exportPdfSpiral() const { return choice(ExportPdfSpiral); }
    bool exportPdfWeekSpiral() const { return choice(ExportPdfWeekSpiral); }
    bool exportPdfDiagnostics() const { return choice(ExportPdfDiagnostics); }
    bool exportPdfValidation() const { return choice(ExportPdfValidation); }
    bool exportPdfHourlyHeatMaps() const { return choice(ExportPdfHourlyHeatMaps); }
    bool exportPdfDailyHeatMaps() const { return choice(ExportPdfDailyHeatMaps); }
    bool exportPdfTibDetails() const { return choice(ExportPdfTibDetails); }
    bool exportPdfRiseSitTransitions() const { return choice(ExportPdfRiseSitTransitions); }
    bool exportKivRecordData() const { return choice(ExportKivRecordData); }
    // May lie outside 0 to 2 when a caller has set such a mode during this run, because the
    // mapping is applied to the stored copy and not to this field.
    int openGLVersionMode() const { return openGLVersionMode_; }
    // Indexes without a range check, so c has to be a real choice, below ChoiceCount.
    bool choice(Choice c) const { return choices[c]; }

    // Starts off in every new object, as there is no key to restore it from. Switching it changes
    // no other value of this class.
    void setSuperUser(bool on);
    // Set it before processCommandLineParams: the accepted algorithm codes are collected there
    // from the flag's value at that time, and a later change does not add or remove codes.
    void setAdvancedMode(bool on);
    // A folder loses every "file:///" (QML hands folders over as URLs); the store keeps the
    // folder as given, the property ends in "/".
    void setInputFolder(const QString& folder);
    // An empty transfer folder means the default one, never the file-system root.
    void setTransferFilesFolder(const QString& folder);
    // Treated like the input folder, without the empty-text fallback of the transfer folder. The
    // path is neither checked nor created here.
    void setAnalysisOutputFolder(const QString& folder);
    // Also sets the code's description (empty for a code without one).
    void setAlgorithmName(const QString& code);
    // setAlgorithmName calls this with the text it looked up, so a description set directly lasts
    // until the next algorithm change.
    void setAlgorithmDesc(const QString& description);
    // Takes any number without a range check. The built-in default is 24, yet 0 can arrive here
    // from a stored text that is not a number.
    void setWearTimeProtocol(quint32 hours);
    void setAutoCorrectInverted(bool on);
    // Writes its key like the other persisted setters, but loadSettings resets it to false, so
    // switching it on lasts for the current run.
    void setUprightCorrection(bool on);
    void setValidDayFilter(quint32 filter);
    // This and the other TIB_ setters change the field and signal, without a key in the store.
    // loadSettings does not touch them, so a new object begins with the initial values given at
    // the fields.
    void setTIB_numCombinedSedBouts(quint32 bouts);
    void setTIB_combinedSedentaryThreshold(double threshold);
    void setTIB_sedentarySkipTime(quint32 minutes);
    void setTIB_sedentaryTimeThreshold(quint32 minutes);
    void setTIB_uprightTimeThreshold(quint32 minutes);
    void setTIB_numStepsThreshold(quint32 steps);
    void setMinSedTime(quint32 minutes);
    void setMinUpTime(quint32 minutes);
    // The choice setters leave storing and signalling to setChoice. Emitting in a wrapper as well
    // would notify twice for one write.
    void setExportCsvDailySummariesSF(bool on) { setChoice(ExportCsvDailySummariesSF, on); }
    void setExportCsvAverageSummariesSF(bool on) { setChoice(ExportCsvAverageSummariesSF, on); }
    void setExportCsvDailyValidationSF(bool on) { setChoice(ExportCsvDailyValidationSF, on); }
    void setExportCsvCapacitySF(bool on) { setChoice(ExportCsvCapacitySF, on); }
    // The WRITE side of the property exportBatteryProfilesSF: QML must use that property name,
    // while C++ callers use this one with "Csv".
    void setExportCsvBatteryProfilesSF(bool on) { setChoice(ExportBatteryProfilesSF, on); }
    void setExportCsvTimeInBedSF(bool on) { setChoice(ExportCsvTimeInBedSF, on); }
    void setExportCsvDailySummaries(bool on) { setChoice(ExportCsvDailySummaries, on); }
    void setExportCsvAverageSummaries(bool on) { setChoice(ExportCsvAverageSummaries, on); }
    void setExportCsvDailyValidation(bool on) { setChoice(ExportCsvDailyValidation, on); }
    void setExportCsvBatteryProfile(bool on) { setChoice(ExportCsvBatteryProfile, on); }
    void setExportCsvTimeInBed(bool on) { setChoice(ExportCsvTimeInBed, on); }
    void setExportCsvEvents(bool on) { setChoice(ExportCsvEvents, on); }
    void setExportCsvEventsEx(bool on) { setChoice(ExportCsvEventsEx, on); }
    void setExportCsvSteppingBouts(bool on) { setChoice(ExportCsvSteppingBouts, on); }
    void setExportCsvUprightBouts(bool on) { setChoice(ExportCsvUprightBouts, on); }
    void setExportCsv15sEpochs(bool on) { setChoice(ExportCsv15sEpochs, on); }
    void setExportCsvCustomEpochs(bool on) { setChoice(ExportCsvCustomEpochs, on); }
    // Keeps the number as given, 0 included, so code that divides by the epoch length has to check
    // it first.
    void setCustomEpochsSeconds(quint32 seconds);
    void setExportCsvInclinationAM(bool on) { setChoice(ExportCsvInclinationAM, on); }
    void setExportCsvRawDataUncompressed(bool on) { setChoice(ExportCsvRawDataUncompressed, on); }
    void setExportCsvRawDataCompressed(bool on) { setChoice(ExportCsvRawDataCompressed, on); }
    void setExportCsvAccelSectorData(bool on) { setChoice(ExportCsvAccelSectorData, on); }
    void setExportCsvAccelSectors(bool on) { setChoice(ExportCsvAccelSectors, on); }
    void setExportCsvProcessedAccel(bool on) { setChoice(ExportCsvProcessedAccel, on); }
    void setExportCsvProcessedAccelSummary(bool on) { setChoice(ExportCsvProcessedAccelSummary, on); }
    void setExportCsvMagBar(bool on) { setChoice(ExportCsvMagBar, on); }
    void setExportCsvBattery(bool on) { setChoice(ExportCsvBattery, on); }
    void setExportCsvTemperature(bool on) { setChoice(ExportCsvTemperature, on); }
    void setExportCsvFullUncompressedData(bool on) { setChoice(ExportCsvFullUncompressedData, on); }
    void setExportCsvRiseSit(bool on) { setChoice(ExportCsvRiseSit, on); }
    void setExportCsvSedBouts(bool on) { setChoice(ExportCsvSedBouts, on); }
    void setExportPdfSummaryData(bool on) { setChoice(ExportPdfSummaryData, on); }
    void setExportPdfHourBars(bool on) { setChoice(ExportPdfHourBars, on); }
    void setExportPdfSpiral(bool on) { setChoice(ExportPdfSpiral, on); }
    void setExportPdfWeekSpiral(bool on) { setChoice(ExportPdfWeekSpiral, on); }
    void setExportPdfDiagnostics(bool on) { setChoice(ExportPdfDiagnostics, on); }
    void setExportPdfValidation(bool on) { setChoice(ExportPdfValidation, on); }
    void setExportPdfHourlyHeatMaps(bool on) { setChoice(ExportPdfHourlyHeatMaps, on); }
    void setExportPdfDailyHeatMaps(bool on) { setChoice(ExportPdfDailyHeatMaps, on); }
    void setExportPdfTibDetails(bool on) { setChoice(ExportPdfTibDetails, on); }
    void setExportPdfRiseSitTransitions(bool on) { setChoice(ExportPdfRiseSitTransitions, on); }
    void setExportKivRecordData(bool on) { setChoice(ExportKivRecordData, on); }
    // Stored as 0, 1 or 2 (any other mode); nothing applies it.
    void setOpenGLVersionMode(int mode);
    // Use this when the choice is known as a value, for example in a loop over 0 to ChoiceCount -
    // 1; it has the same effect as the named setter, signal included.
    void setChoice(Choice c, bool on);

signals:
    // The signals carry no value: a receiver calls the getter, which already returns the new one
    // because setters assign before they emit. As an unchanged value is signalled too, a directly
    // connected slot that writes the same property back would recurse without end.
    void superUserChanged();
    void advancedModeChanged();
    void inputFolderChanged();
    void transferFilesFolderChanged();
    void analysisOutputFolderChanged();
    void algorithmNameChanged();
    // On an algorithm change this comes before algorithmNameChanged. When setAlgorithmDesc is
    // called directly it comes alone.
    void algorithmDescChanged();
    void wearTimeProtocolChanged();
    void autoCorrectInvertedChanged();
    // Emitted twice during loadSettings, first for the stored value and then for the reset to
    // false, so a receiver can briefly see true.
    void uprightCorrectionChanged();
    void validDayFilterChanged();
    void TIB_numCombinedSedBoutsChanged();
    void TIB_combinedSedentaryThresholdChanged();
    void TIB_sedentarySkipTimeChanged();
    void TIB_sedentaryTimeThresholdChanged();
    void TIB_uprightTimeThresholdChanged();
    void TIB_numStepsThresholdChanged();
    void minSedTimeChanged();
    void minUpTimeChanged();
    // From here on, the signals of the choices are emitted through the pointers in the key table,
    // not by name. A search for an emit of one of them finds nothing, and a new choice needs both
    // its signal here and its row there.
    void exportCsvDailySummariesSFChanged();
    void exportCsvAverageSummariesSFChanged();
    void exportCsvDailyValidationSFChanged();
    void exportCsvCapacitySFChanged();
    // Notifies for the property exportBatteryProfilesSF, whose name has no "Csv".
    void exportCsvBatteryProfilesSFChanged();
    void exportCsvTimeInBedSFChanged();
    void exportCsvDailySummariesChanged();
    void exportCsvAverageSummariesChanged();
    void exportCsvDailyValidationChanged();
    void exportCsvBatteryProfileChanged();
    void exportCsvTimeInBedChanged();
    void exportCsvEventsChanged();
    void exportCsvEventsExChanged();
    void exportCsvSteppingBoutsChanged();
    void exportCsvUprightBoutsChanged();
    void exportCsv15sEpochsChanged();
    void exportCsvCustomEpochsChanged();
    // Not in the choice table: setCustomEpochsSeconds emits it. During loading it falls between
    // the signals for the custom epochs and the inclination choices.
    void customEpochsSecondsChanged();
    void exportCsvInclinationAMChanged();
    void exportCsvRawDataUncompressedChanged();
    void exportCsvRawDataCompressedChanged();
    void exportCsvAccelSectorDataChanged();
    void exportCsvAccelSectorsChanged();
    void exportCsvProcessedAccelChanged();
    void exportCsvProcessedAccelSummaryChanged();
    void exportCsvMagBarChanged();
    void exportCsvBatteryChanged();
    void exportCsvTemperatureChanged();
    void exportCsvFullUncompressedDataChanged();
    void exportCsvRiseSitChanged();
    void exportCsvSedBoutsChanged();
    void exportPdfSummaryDataChanged();
    void exportPdfHourBarsChanged();
    void exportPdfSpiralChanged();
    void exportPdfWeekSpiralChanged();
    void exportPdfDiagnosticsChanged();
    void exportPdfValidationChanged();
    void exportPdfHourlyHeatMapsChanged();
    void exportPdfDailyHeatMapsChanged();
    void exportPdfTibDetailsChanged();
    void exportPdfRiseSitTransitionsChanged();
    void exportKivRecordDataChanged();
    // Reports a change of the value in memory, which can differ from the stored one: after
    // setOpenGLVersionMode(5) the getter returns 5 and the store holds 2.
    void openGLVersionModeChanged();

protected:
    // Checked for command-line codes and not by setAlgorithmName, so QML or a stored value can
    // select a code that is missing here. The comparison is exact: "vane" is refused where "VANE"
    // is accepted. Protected, so a derived tool can append codes of its own.
    std::vector<std::string> validAlgorithmCodes;
    // Code to description; a code looked up without one gains an empty entry.
    std::map<std::string, std::string> algorithmDescriptions;

private:
    // Holds whatever code was last set, known or not; empty until the first setAlgorithmName.
    QString algorithmName_;
    QString algorithmDesc_;
    // The three folder fields hold the form with the trailing slash, which the store does not
    // necessarily have, so they should not be written to the store directly.
    QString inputFolder_;
    QString analysisOutputFolder_;
    QString transferFilesFolder_;
    // The documents folder exactly as loadSettings received it. It is kept because
    // setTransferFilesFolder may need it long after loading, whenever an empty text is assigned.
    QString defaultTransferFolder;
    // The two mode flags have their initial value here because no key in the source file supplies
    // one.
    bool superUser_ = false;
    bool bAdvancedMode_ = false;
    // The fields without an initialiser here and below get their defaults from the key constants
    // in the constructor, so a default is changed in one place. A new field of this kind must be
    // added to the constructor's list, or it starts with an indeterminate value.
    bool autoCorrectInverted_;
    bool uprightCorrection_;
    quint32 validDayFilter_;
    quint32 wearTimeProtocol_;
    // The time-in-bed parameters get their starting values right here, since they have no keys. A
    // new value takes effect at the next start for everyone, as no stored copy can override it.
    quint32 TIB_numCombinedSedBouts_ = 5;
    // The one fractional setting among these fields; the other time-in-bed parameters are whole
    // numbers.
    double TIB_combinedSedentaryThreshold_ = 4.0;
    quint32 TIB_sedentarySkipTime_ = 15;
    quint32 TIB_sedentaryTimeThreshold_ = 45;
    quint32 TIB_uprightTimeThreshold_ = 15;
    quint32 TIB_numStepsThreshold_ = 100;
    quint32 minSedTime_;
    quint32 minUpTime_;
    // One flag per Choice, filled by the constructor's loop. Write to it through setChoice,
    // because a direct assignment would leave the store and QML with the old value.
    std::array<bool, ChoiceCount> choices;
    quint32 customEpochsSeconds_;
    // The mode as last set, before it is reduced to 0, 1 or 2 for the store.
    int openGLVersionMode_;
};

}  // namespace kiv
