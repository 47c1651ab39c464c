/*
 * Maps the status codes of a parse to fixed English texts. The two header codes, 5 and 6, share
 * one text, so the text alone does not tell them apart.
 */
#include "core/parse/DatxFileStatus.h"

namespace kiv {

const char* datxFileStatusText(int status)
{
    switch (status) {
    case DATX_STATUS_NOT_PROCESSED: return "not processed";
    case DATX_STATUS_OK: return "processing ok";
    case DATX_STATUS_FILE_NOT_FOUND: return "data file not found";
    case DATX_STATUS_LENGTH_INVALID: return "data file length invalid";
    case DATX_STATUS_HEADER_INVALID:
    case DATX_STATUS_HEADER_END_MISSING: return "invalid data file header";
    case DATX_STATUS_SECTION_INVALID: return "invalid data section";
    default: return "Unknown";
    }
}

}  // namespace kiv
