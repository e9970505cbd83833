#pragma once
// Reading the facts the program needs out of a HID report descriptor: report
// lengths as the HID class reports them on other systems (the longest report
// of each direction plus the report id byte), the report ids of the first
// controls, and the top-level collection's usage page.
//
// The descriptor comes from the device, so it is untrusted: every item is
// checked against the bytes that are left, nesting and the global-state stack
// are bounded, and report sizes cannot overflow.
#include "platform/Hid.h"

#include <cstddef>
#include <cstdint>

namespace platform
{
/** Parses a report descriptor. Returns false (and leaves out as far as it
    got) when an item runs past the end; lengths above 0xFFFF are clamped.
    numberedReports, when given, tells whether any Report ID item occurs: only
    then does the device put a report id byte before its reports. */
bool parseHidReportDescriptor(const std::uint8_t* data, std::size_t length, HidCapabilities& out,
                              bool* numberedReports = nullptr);
} // namespace platform
