/*
 * Two constant tables looked up by export key: one gives the text that describes a kind, the other
 * the post-analyses it needs. Each is built on the first call of its function and handed out by
 * reference, so later callers share the same map.
 */
#include "core/exports/exportRegistryTables.h"

namespace kiv {

const std::map<std::string, std::string>& ExportRegistryDescriptions()
{
    // The map sorts by key, so a walk over it starts with EXPORT_15S_EPOCHS and does not follow
    // the order written here. Keys must be unique, as a repeated one would keep a single text.
    static const std::map<std::string, std::string> descriptions{
        {"EXPORT_RISE_SITS", "Rise and Sit transitions csv"},
        {"EXPORT_EVENTS", "Events csv"},
        {"EXPORT_EVENTS_EX", "Events (extended) csv"},
        {"EXPORT_STEPPING_BOUTS", "Stepping bouts csv"},
        {"EXPORT_UPRIGHT_BOUTS", "Upright bouts csv"},
        {"EXPORT_15S_EPOCHS", "15 second epochs csv"},
        {"EXPORT_CUSTOM_EPOCHS", "custom epochs csv"},
        {"EXPORT_DAILY_SUMMARIES_SF", "Daily summaries csv"},
        {"EXPORT_AVERAGE_SUMMARIES_SF", "Average valid day summaries csv"},
        {"EXPORT_DAILY_VALIDATION_SF", "Daily validation csv"},
        {"EXPORT_CAPACITY_SF", "Capacity csv"},
        {"EXPORT_BATTERY_PROFILES_SF", "Battery profiles csv"},
        {"EXPORT_FULL_UNCOMPRESSED_DATA", "Full uncompressed data csv"},
        {"EXPORT_BATTERY", "Raw battery data csv"},
        {"EXPORT_TEMPERATURE", "Temperature csv"},
        {"EXPORT_MAG_BAR", "Raw magnetometer barometer data csv"},
        {"EXPORT_INCLINATION_AM", "Inclination and Acceleration Magnitude (15s) csv"},
        {"EXPORT_RAW_SECTOR_DATA", "Raw acceleration data csv"},
        {"EXPORT_RAW_SECTOR_SUMMARY", "Acceleration sectors summary csv"},
        {"EXPORT_PROCESSED_ACCEL_DATA", "Processed acceleration data csv"},
        {"EXPORT_PROCESSED_ACCEL_SUMMARY", "Processed acceleration data summary csv"},
        {"EXPORT_RAW_DATA_UNCOMPRESSED", "Uncompressed acceleration data csv"},
        {"EXPORT_RAW_DATA_COMPRESSED", "Compressed acceleration data csv"},
        {"EXPORT_ROQ8_DATA", "ROQ8 data csv"},
        {"EXPORT_EVENTS_ROQ8", "Events ROQ8 csv"},
        {"EXPORT_SEDENTARY_BOUTS", "Sedentary bouts csv"},
        {"EXPORT_TIME_IN_BED_PER_DAY_SF", "Daily time in bed csv"},
        {"EXPORT_KIV_RECORD_DATA", "Kiv record file"},
    };
    return descriptions;
}

const std::map<std::string, std::vector<std::string>>& ExportRequiredPostAnalyses()
{
    // Keys without post-analyses may be absent or, like EXPORT_EVENTS_EX, have an empty list, so
    // look keys up with find; at would throw for the absent ones. The capacity file counts the
    // same transitions as the rise and sit file, which is why both name the same analysis.
    static const std::map<std::string, std::vector<std::string>> required{
        {"EXPORT_EVENTS_EX", {}},
        {"EXPORT_RISE_SITS", {"PA_RISE_SIT_TIME_V2"}},
        {"EXPORT_CAPACITY_SF", {"PA_RISE_SIT_TIME_V2"}},
    };
    return required;
}

}  // namespace kiv
