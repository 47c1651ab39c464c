/*
 * Fixes the path of each cloud request as a compile-time string. A caller hands one to
 * CloudService::url, which joins it straight onto a base address kept without a trailing slash, so
 * each path has to begin with "/". Nothing here has state or needs an order of calls.
 */
#pragma once
// The paths of the cloud service, each appended to the base address (CloudService).

namespace kiv {

struct CloudEndpoints {
    static constexpr const char* REGISTRATION = "/creg";
    static constexpr const char* AUTHORISE = "/dialog/authorize";
    static constexpr const char* TOKEN = "/oauth/token";
    // KivCloudAuth::onAnyReplyFinished also compares this with the path of a refused reply, to
    // leave the user request out of its own token renewal.
    static constexpr const char* USER = "/api/user";
    static constexpr const char* SIGN_OUT = "/api/signout";
    static constexpr const char* SIGN_OUT_PAGE = "/signout_app";
    static constexpr const char* SOFTWARE_VERSION = "/api/platform_software_version";
    static constexpr const char* DOWNLOAD_SOFTWARE = "/api/download_software";
    static constexpr const char* ERROR_LOG_ENTRIES = "/api/logs/software_error_entries";
    static constexpr const char* ERROR_LOG_FILES = "/api/logs/software_error_log_files";
    static constexpr const char* BATTERY_LOG = "/api/battery_log";
    static constexpr const char* BATTERY_CHARGE_LOG = "/api/logs/battery_charge_log";
    static constexpr const char* BOOTLOAD_LOG = "/api/logs/bootload_log";
    static constexpr const char* CONNECTIONS_LOG = "/api/logs/connections_log";
    static constexpr const char* SETUP_LOG = "/api/logs/rec_setup_log";
    static constexpr const char* DOWNLOAD_LOG = "/api/logs/rec_download_log";
    static constexpr const char* VALIDATION_LOG = "/api/logs/rec_validation_log";
    static constexpr const char* DEVICE_PERMISSION = "/data/kivtransfer_device_permissions";
    static constexpr const char* RECORDING_PARAMS = "/data/remote_recording_params";
    static constexpr const char* DATX_FILES = "/data/datx_files";
};

}  // namespace kiv
