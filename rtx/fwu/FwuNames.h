#pragma once
// Texts of the firmware-update engine: module names by device id, and the
// texts of the mode byte, the unit statuses and the progress states as the
// trace lines print them.
#include <stddef.h>
#include <stdint.h>

/** Longest module name a unit record keeps. */
#define FWU_DEVICE_NAME_MAX 20u

/** Device ids that have names share these upper three bytes. */
#define FWU_DEVICE_ID_FAMILY 0x0D9A0000u

/** Name of a module type, or "" when the id has none. */
const char* FwuDeviceName(uint32_t deviceId);

/** Number of entries of the module name table (for tests). */
size_t FwuDeviceNameCount(void);

/** Low byte of the i-th table entry, in ascending order (for tests). */
uint8_t FwuDeviceNameKey(size_t index);

/** "None", "FWU", "Main", "FWU+AUX", "Main+AUX" or "<unknown>". */
const char* FwuModeText(uint8_t fwuMode);

/** Text of an FwuDeviceStatus value ("Up to date" ... "Blocked", else "<unknown>"). */
const char* FwuStatusText(unsigned status);

/** Text of an FwuProgressState value ("Idle" ... "N/A", else "<unknown>"). */
const char* FwuProgressText(unsigned state);
