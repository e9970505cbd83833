#pragma once
// The HID examiner between the device watcher and the transport: every HID
// interface that arrives is opened briefly for its attributes and top-level
// usage page, matched against a small table of interfaces of interest, and,
// when it matches, opened for the transport and reported. Removals and the
// end of the first enumeration are passed on as they come.
//
// Reports reach the transport's callback on the watcher thread, or during
// HidNotStop on the thread that stops detection.
#include "rtx/hid/DeviceNotifier.h"

#include <cstddef>
#include <cstdint>

/** One interface of interest. */
struct HidNotMatch
{
    std::uint16_t vendorId;  // 0 together with productId 0: any device
    std::uint16_t productId;
    std::uint16_t flags;     // HIDNOT_ flags
    std::uint16_t usagePage; // required top-level usage page
    std::uint32_t value;     // passed on with the report
};

constexpr std::uint16_t HIDNOT_REPORT_WITHOUT_OPEN = 0x0001;
constexpr std::uint16_t HIDNOT_NO_EXCLUSIVE_OPEN = 0x0002;
constexpr std::uint16_t HIDNOT_MATCH_BY_IDS = 0x0004;

/** The vendor-defined top-level usage page of a radio module's EAI interface. */
constexpr std::uint16_t HIDNOT_RTX_EAI_USAGE_PAGE = 0xFF58;

/** The interfaces this program looks for: any device whose top-level usage
    page is the radio module's vendor page, opened shared. */
extern const HidNotMatch HidNotMatchTable[];
extern const std::size_t HidNotMatchCount;

/** What is known of a matched interface, passed with arrivals and open failures. */
struct HidNotInfo
{
    std::uint16_t vendorId;
    std::uint16_t productId;
    std::uint16_t versionNumber;
    std::uint32_t value; // of the matching table entry
};

/** The transport's callback: (event, entry or null, info or null). */
typedef void (*HidNotCallback)(std::uint32_t event, DeviceNotifierEntry* entry, const HidNotInfo* info);

/** Starts detection of HID interfaces for the transport. Returns 0 or the
    error of a watcher that could not start. A running detection is stopped first. */
int HidNotStart(HidNotCallback transport);

/** Stops detection, if it runs: the transport hears a removal for every
    interface still present before this returns. */
void HidNotStop();
