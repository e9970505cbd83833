#pragma once
// Status codes returned and printed by all code of the radio side.
//
// Results are 8 bits wide; RSS_SUCCESS is 0 and every other value says what went
// wrong. The values are fixed by the devices and the tools that read the traces,
// so they must never be renumbered.
#include <cstdint>

/** An 8-bit RSS_ result. */
typedef std::uint8_t RsStatusType;

enum : RsStatusType
{
    RSS_SUCCESS = 0x00,
    RSS_NOT_SUPPORTED = 0x01,
    RSS_BAD_ARGUMENTS = 0x02,
    RSS_BAD_ADDRESS = 0x03,
    RSS_BAD_FUNCTION = 0x04,
    RSS_BAD_HANDLE = 0x05,
    RSS_BAD_DATA = 0x06,
    RSS_BAD_LENGTH = 0x07,
    RSS_NO_MEMORY = 0x08,
    RSS_NO_DEVICE = 0x09,
    RSS_NO_DATA = 0x0A,
    RSS_RETRY = 0x0B,
    RSS_NOT_READY = 0x0C,
    RSS_IO = 0x0D,
    RSS_CRC = 0x0E,
    RSS_CANCELLED = 0x0F,
    RSS_RESET = 0x10,
    RSS_PENDING = 0x11,
    RSS_BUSY = 0x12,
    RSS_TIMEOUT = 0x13,
    RSS_OVERFLOW = 0x14,
    RSS_NOT_FOUND = 0x15,
    RSS_STALLED = 0x16,
    RSS_DENIED = 0x17,
    RSS_REJECTED = 0x18,
    RSS_AMBIGUOUS = 0x19,
    RSS_NO_RESOURCE = 0x1A,
    RSS_NOT_CONNECTED = 0x1B,
    RSS_OFFLINE = 0x1C,
    RSS_REMOTE_ERROR = 0x1D,
    RSS_NO_CAPABILITY = 0x1E,
    RSS_FILE_ACCESS = 0x1F,
    RSS_DUPLICATE = 0x20,
    RSS_LOGGED_OUT = 0x21,
    RSS_ABNORMAL_TERMINATION = 0x22,
    RSS_FAILED = 0x23,
    RSS_UNKNOWN = 0x24,
    RSS_BLOCKED = 0x25,
    RSS_NOT_AUTHORIZED = 0x26,
    RSS_PROXY_CONNECT = 0x27,
    RSS_INVALID_PASSWORD = 0x28,
    RSS_FORBIDDEN = 0x29,
    RSS_MISSING_PARAMETER = 0x2A,
    RSS_SPARE_2B = 0x2B,
    RSS_SPARE_2C = 0x2C,
    RSS_SPARE_2D = 0x2D,
    RSS_SPARE_2E = 0x2E,
    RSS_SPARE_2F = 0x2F,
    RSS_UNAVAILABLE = 0x30,
    RSS_NETWORK = 0x31,
    RSS_NO_CREDITS = 0x32,
    RSS_LOW_CREDITS = 0x33,
};

/** Number of named codes; every code from here to 0xFF is "<unknown>". */
constexpr unsigned GF_STATUS_NAME_COUNT = 0x34;

/** Name of a status code ("RSS_PENDING"). Only the low 8 bits of status count,
    so 0x111 names RSS_PENDING; unnamed codes give "<unknown>". Never null. */
const char* GfStatusName(unsigned int status);
