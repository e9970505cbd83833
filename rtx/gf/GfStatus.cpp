/*
 * Turns a status code into its printable name by using the code as an index into a constant table
 * of strings.
 */
#include "rtx/gf/GfStatus.h"

namespace
{
// Indexed by the code itself.
const char* const statusNames[GF_STATUS_NAME_COUNT] = {
    "RSS_SUCCESS",
    "RSS_NOT_SUPPORTED",
    "RSS_BAD_ARGUMENTS",
    "RSS_BAD_ADDRESS",
    "RSS_BAD_FUNCTION",
    "RSS_BAD_HANDLE",
    "RSS_BAD_DATA",
    "RSS_BAD_LENGTH",
    "RSS_NO_MEMORY",
    "RSS_NO_DEVICE",
    "RSS_NO_DATA",
    "RSS_RETRY",
    "RSS_NOT_READY",
    "RSS_IO",
    "RSS_CRC",
    "RSS_CANCELLED",
    "RSS_RESET",
    "RSS_PENDING",
    "RSS_BUSY",
    "RSS_TIMEOUT",
    "RSS_OVERFLOW",
    "RSS_NOT_FOUND",
    "RSS_STALLED",
    "RSS_DENIED",
    "RSS_REJECTED",
    "RSS_AMBIGUOUS",
    "RSS_NO_RESOURCE",
    "RSS_NOT_CONNECTED",
    "RSS_OFFLINE",
    "RSS_REMOTE_ERROR",
    "RSS_NO_CAPABILITY",
    "RSS_FILE_ACCESS",
    "RSS_DUPLICATE",
    "RSS_LOGGED_OUT",
    "RSS_ABNORMAL_TERMINATION",
    "RSS_FAILED",
    "RSS_UNKNOWN",
    "RSS_BLOCKED",
    "RSS_NOT_AUTHORIZED",
    "RSS_PROXY_CONNECT",
    "RSS_INVALID_PASSWORD",
    "RSS_FORBIDDEN",
    "RSS_MISSING_PARAMETER",
    "RSS_SPARE_2B",
    "RSS_SPARE_2C",
    "RSS_SPARE_2D",
    "RSS_SPARE_2E",
    "RSS_SPARE_2F",
    "RSS_UNAVAILABLE",
    "RSS_NETWORK",
    "RSS_NO_CREDITS",
    "RSS_LOW_CREDITS",
};
} // namespace

const char* GfStatusName(unsigned int status)
{
    // Wider values are cut to 8 bits before the range check: 0x133 becomes 0x33 and gives
    // "RSS_LOW_CREDITS", the last entry.
    const unsigned code = status & 0xFFu;
    // The check keeps 0x34 and above from reading past the table. The names must stay in the
    // numeric order of the enum, as the position alone links a name to its code.
    return code < GF_STATUS_NAME_COUNT ? statusNames[code] : "<unknown>";
}
