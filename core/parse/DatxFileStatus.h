#pragma once
// Result of parsing a recording file.

namespace kiv {

enum DatxFileStatus : int {
    DATX_STATUS_NOT_PROCESSED = 0,
    DATX_STATUS_OK = 2,
    DATX_STATUS_FILE_NOT_FOUND = 3,
    DATX_STATUS_LENGTH_INVALID = 4,
    DATX_STATUS_HEADER_INVALID = 5,
    DATX_STATUS_HEADER_END_MISSING = 6,
    DATX_STATUS_SECTION_INVALID = 7,
};

// "not processed", "processing ok", ...; "Unknown" for any other code.
const char* datxFileStatusText(int status);

}  // namespace kiv
