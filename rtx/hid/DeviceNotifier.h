#pragma once
// A watcher of device interfaces: on a thread of its own it reports the
// interfaces present when it starts, then once that the first enumeration is
// done, then every arrival and removal, keeping one entry per known
// interface. It stands on the platform's device monitor, whose thread is the
// watcher thread: every call of the per-entry callback runs there, except
// the removals reported by DeviceNotifierStop, which run on the stopping
// thread after the watcher thread has ended.
//
// Nothing here is safe for two threads at once: the entry list belongs to the
// watcher thread while it runs and to the stopping thread after it.
#include "platform/Hid.h"
#include "rtx/gf/GfList.h"

#include <cstdint>
#include <memory>

// ---------------------------------------------------------------------------
// Events passed to the per-entry callback (and on to the transport)

constexpr std::uint32_t DEVICE_EVENT_REMOVED = 0;         // its handle is still open during the call
constexpr std::uint32_t DEVICE_EVENT_ARRIVED = 1;
constexpr std::uint32_t DEVICE_EVENT_FIRST_ENUMERATION = 2; // no entry
constexpr std::uint32_t DEVICE_EVENT_OPEN_FAILED = 3;     // the examiner's only

/** Entry state once the interface was reported present. */
constexpr std::uint32_t DEVICE_ENTRY_PRESENT = 0x8000;

/** The interface classes a notifier can watch; this program watches HID only. */
constexpr std::uint32_t DEVICE_CLASS_HID = 1;

/** Longest device path kept, in characters; longer ones are refused. */
constexpr std::size_t DEVICE_PATH_MAX = 259;

struct DeviceNotifierEntry
{
    GfListLink link;                     // first member
    std::uint32_t state;                 // DEVICE_ENTRY_PRESENT once reported, else 0
    platform::HidHandlePtr deviceHandle; // opened by the examiner; owned here, closed at removal
    int error;                           // errno of a failed open
    std::uint32_t interfaceClass;
    char path[DEVICE_PATH_MAX + 1];
};

/** Called for every event; entry is null for DEVICE_EVENT_FIRST_ENUMERATION. */
typedef void (*DeviceNotifierCallback)(std::uint32_t event, DeviceNotifierEntry* entry);

struct DeviceNotifier
{
    DeviceNotifierCallback callback;
    std::uint32_t classCount;                 // 1
    std::uint32_t interfaceClass;             // DEVICE_CLASS_HID
    GfListLink entries;                       // DeviceNotifierEntry
    std::unique_ptr<platform::HidMonitor> monitor; // its thread is the watcher thread
    bool priorityRaised;                      // watcher thread only
};

/** Prepares the notifier and starts the watcher thread. Returns 0, or the
    errno value of a monitor that could not start (the notifier is then
    stopped again). */
int DeviceNotifierStart(DeviceNotifier* notifier, std::uint32_t interfaceClass, DeviceNotifierCallback callback);

/** Ends the watcher thread, then removes every remaining entry: the callback
    hears DEVICE_EVENT_REMOVED for each present one, on this thread. */
void DeviceNotifierStop(DeviceNotifier* notifier);
