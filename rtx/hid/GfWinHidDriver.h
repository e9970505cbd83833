#pragma once
// The framework's only interface driver: RTX EAI frames, one mail each,
// carried in the vendor-defined HID reports of a radio module.
//
// It learns of HID interfaces from the arrival detector (HidNot), keeps a
// record of every RTX EAI interface it has seen, selects one of them, tells
// the framework when that one becomes usable or goes away, slices every mail
// a component sends into output reports and rebuilds frames from input
// reports to deliver their mails.
//
// Threads: the driver's state belongs to the thread that runs the framework's
// work (the message thread), and every entry below runs there under the
// framework lock, except two that run elsewhere and touch only what is named:
// - WinHidDetectorCallback, on the detector's thread: the event ring's next
//   free entry, its write index and the device-events event;
// - WinHidReportReceived, on a report I/O reader thread: the received-reports
//   event.
// The event ring has one writer and one reader and needs no lock.
//
// The host lists &GfWinHidDriver.common in the framework's registry table.
#include "rtx/gf/Gf.h"
#include "rtx/hid/HidIoDevice.h"
#include "rtx/hid/HidNot.h"

#include <cstddef>
#include <cstdint>

/** The driver's class record: "GfWinHidDriver", base "GfDriver", order 0, any device. */
extern GfDriverClass GfWinHidDriver;

// ---------------------------------------------------------------------------
// Records

/** An RTX EAI interface that was seen; kept until it is removed. */
struct WinHidDevice
{
    GfListLink link;              // first member
    platform::HidHandlePtr key;   // the detector's handle: names the interface in every event
    char name[50];                // manufacturer, one blank, product (49 characters at most)
    char serial[20];              // serial number (19 characters at most)
    std::uint32_t id;             // vendor id << 16 | product id
};

/** Event types of the ring. */
constexpr std::uint8_t WINHID_EVENT_REMOVED = 0;
constexpr std::uint8_t WINHID_EVENT_ARRIVED = 1;
constexpr std::uint8_t WINHID_EVENT_FIRST_ENUMERATION = 2;
constexpr std::uint8_t WINHID_EVENT_OPEN_FAILED = 3;

/** One entry of the device event ring. */
struct WinHidEvent
{
    std::uint8_t type;            // WINHID_EVENT_
    platform::HidHandlePtr key;   // the detector's handle, or none
    std::uint16_t vendorId;
    std::uint16_t productId;
    std::uint16_t version;
    std::uint32_t value;          // of the detector's match table
    int error;                    // the detector's open error
    char* path;                   // heap copy of the interface path, or null
};

/** Entries of the event ring. */
constexpr std::size_t WINHID_EVENT_RING_SIZE = 16;

/** Index of the indexed string that names an RTX EAI interface ("RTX..."). */
constexpr std::uint8_t WINHID_EAI_STRING_INDEX = 0x52;

// ---------------------------------------------------------------------------
// Entries of the class record

/** Init entry: starts looking for devices. */
void WinHidInitialize(GfClassDescriptor* self);
/** Exit entry: stops looking, lets go of the selected device, forgets every record. */
void WinHidTerminate(GfClassDescriptor* self);
/** Transmit entry: slices the mail's frame into output reports of the selected
    device (the tail of the last one 0xEE). Always non-zero: the sender frees the
    mail. Without a selected device the mail is dropped. */
std::uint8_t WinHidTransmit(GfClassDescriptor* self, GfMailHeader* mail);
/** Device query entries: the selected device's path ("" without one), and one
    line "name [0xID] [serial]" per record (returns the number of records). */
const char* WinHidDevicePath(GfClassDescriptor* self);
std::uint32_t WinHidDeviceList(GfClassDescriptor* self, char* list, std::uint32_t size);

// ---------------------------------------------------------------------------
// Callbacks

/** Received-reports event: drains the selected device's received reports,
    rebuilds frames and delivers their mails. */
void WinHidReceive(GfEventHandle event, std::uintptr_t reserved, std::uintptr_t context);
/** Device-events event: handles the event ring. */
void WinHidDeviceEvents(GfEventHandle event, std::uintptr_t reserved, std::uintptr_t context);
/** The detector's callback: fills one ring entry and signals device-events.
    With the ring full it waits for room; once the driver is terminating it
    drops the event with a trace line instead. */
void WinHidDetectorCallback(std::uint32_t type, DeviceNotifierEntry* entry, const HidNotInfo* info);
/** Installed in every report I/O object: wakes WinHidReceive for the selected device's object. */
void WinHidReportReceived(HidIoDevice* device, std::uintptr_t user, std::uint32_t code);
