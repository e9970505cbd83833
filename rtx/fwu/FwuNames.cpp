/*
 * Maps numeric codes of the firmware-update engine to fixed texts. Module names come from a table
 * searched by bisection once the upper bytes of the id match the family; mode texts come from a
 * switch, and status and progress texts from arrays indexed by the value. The text lookups return
 * string literals and never null, so a caller can print the result directly and must not free it.
 */
#include "rtx/fwu/FwuNames.h"

namespace
{
struct FwuDeviceNameEntry
{
    uint8_t key;        // low byte of the device id
    const char* name;   // at most FWU_DEVICE_NAME_MAX characters
};

// Sorted by key: looked up by bisection.
const FwuDeviceNameEntry fwuDeviceNames[] = {
    { 0x44, "RTX2010" },
    { 0x5D, "RTX2020" },
    { 0x63, "RTX2110" },
    { 0x67, "RTX2120" },
    { 0x6A, "RTX2300" },
    { 0x6B, "RTX2300" },
    { 0x6C, "RTX2300" },
    { 0x6D, "RTX2310" },
    { 0x6E, "RTX2320" },
    { 0x6F, "RTX2330" },
    { 0x70, "RTX2340" },
    { 0x71, "RTX2350 Headset" },
    { 0x72, "RTX2360" },
    { 0x73, "RTX2370" },
    { 0x74, "RTX2380" },
    { 0x75, "RTX2390" },
    { 0x76, "RTX3100" },
    { 0x77, "RTX3110" },
    { 0x7B, "RTX3200" },
    { 0x7C, "RTX3210" },
    { 0x7F, "RTX4024" },
    { 0x80, "RTX4025" },
    { 0x81, "RTX4026" },
    { 0x82, "RTX4030" },
    { 0x83, "RTX4032" },
    { 0x84, "RTX4034" },
    { 0x85, "RTX4040" },
    { 0x86, "RTX4042" },
    { 0x88, "RTX4050" },
    { 0x89, "RTX4052" },
    { 0x8A, "RTX4054" },
    { 0x8C, "RTX4060" },
    { 0x8E, "Skylet Base" },
    { 0x8F, "Skylet Base Pro" },
    { 0x90, "Skylet Receiver" },
    { 0x91, "Skylet Receiver Duo" },
    { 0x92, "Skylet Transmitter" },
    { 0x93, "Skylet Dongle" },
    { 0x94, "Skylet Mic Pack" },
    { 0x95, "Skylet Headset" },
    { 0x96, "Skylet Monitor" },
    { 0x97, "Skylet Hub" },
    { 0x9A, "RTX4080" },
    { 0x9B, "RTX4082" },
};
constexpr size_t fwuDeviceNameCount = sizeof fwuDeviceNames / sizeof fwuDeviceNames[0];
// Adding or removing a row stops the build until this number is changed too.
static_assert(fwuDeviceNameCount == 44, "the module name table has 44 entries");
} // namespace

const char* FwuDeviceName(uint32_t deviceId)
{
    if ((deviceId & 0xFFFFFF00u) != FWU_DEVICE_ID_FAMILY)
        return "";
    const uint8_t key = static_cast<uint8_t>(deviceId);
    size_t low = 0;
    size_t high = fwuDeviceNameCount;
    while (low < high)
    {
        // Narrows to the first key not below the wanted one. For 0x0D9A0071 the middles are 22,
        // 11, 5, 8 and 10, and low ends at 11, the entry for 0x71.
        const size_t middle = low + (high - low) / 2;
        if (fwuDeviceNames[middle].key < key)
            low = middle + 1;
        else
            high = middle;
    }
    // A key above 0x9B leaves low at the table size, so the bound is tested before the entry is
    // read. A gap such as 0x87 stops at 0x88 and fails the comparison.
    if (low < fwuDeviceNameCount && fwuDeviceNames[low].key == key)
        return fwuDeviceNames[low].name;
    return "";
}

size_t FwuDeviceNameCount(void) { return fwuDeviceNameCount; }

uint8_t FwuDeviceNameKey(size_t index)
{
    // The lowest key is 0x44, so 0 cannot be mistaken for an entry.
    return index < fwuDeviceNameCount ? fwuDeviceNames[index].key : 0;
}

const char* FwuModeText(uint8_t fwuMode)
{
    // Whole values are matched, not bits: 0xFF also has bit 0x10 set but means no mode.
    switch (fwuMode)
    {
        case 0xFF: return "None";
        case 0x00: return "FWU";
        case 0x01: return "Main";
        case 0x10: return "FWU+AUX";
        case 0x11: return "Main+AUX";
        default: return "<unknown>";
    }
}

const char* FwuStatusText(unsigned status)
{
    // The value is the index, so the order of the texts is fixed: 3 gives "Update pending", 10 and
    // above "<unknown>".
    static const char* const texts[] = { "Up to date", "No files found", "No files matching", "Update pending",
                                         "Update in progress", "No device", "No response", "Unknown",
                                         "No capability", "Blocked" };
    return status < sizeof texts / sizeof texts[0] ? texts[status] : "<unknown>";
}

const char* FwuProgressText(unsigned state)
{
    static const char* const texts[] = { "Idle", "Checking", "Writing", "Verifying", "N/A" };
    return state < sizeof texts / sizeof texts[0] ? texts[state] : "<unknown>";
}
