/*
 * Keeps a list of the HID interfaces that are present and reports arrivals, removals and the end
 * of the first enumeration through one callback. Events come from the platform's monitor on its
 * watcher thread, which alone changes the list while the monitor runs. Stopping ends the monitor
 * and then removes the remaining entries on the caller's thread.
 */
#include "rtx/hid/DeviceNotifier.h"

#include "platform/ThreadPriority.h"
#include "rtx/hid/DebugOutput.h"

#include <cerrno>
#include <cstring>
#include <new>

namespace
{
// The cast holds only while the link is the first member of the entry.
DeviceNotifierEntry* entryOf(GfListLink* link) { return reinterpret_cast<DeviceNotifierEntry*>(link); }

/** Paths are compared without regard to case, as interface names are. */
DeviceNotifierEntry* findByPath(DeviceNotifier* notifier, const std::string& path)
{
    const std::string wanted = platform::toLowerAscii(path);
    for (GfListLink* link = GfListFirst(&notifier->entries); link != nullptr;
         link = GfListNext(&notifier->entries, link))
        if (platform::toLowerAscii(entryOf(link)->path) == wanted)
            return entryOf(link);
    return nullptr;
}

// Closes, unlinks and frees the entry, so the callback must not keep the pointer after it returns.
void removeEntry(DeviceNotifier* notifier, DeviceNotifierEntry* entry)
{
    // The callback hears of the removal while the handle is still open, so
    // that whoever uses it can let go of it first.
    if ((entry->state & DEVICE_ENTRY_PRESENT) != 0 && notifier->callback != nullptr)
        notifier->callback(DEVICE_EVENT_REMOVED, entry);
    if (entry->deviceHandle != nullptr)
        entry->deviceHandle->close();
    GfListRemove(&entry->link);
    delete entry;
}

void arrived(DeviceNotifier* notifier, const platform::HidInterfaceInfo& info)
{
    if (info.path.size() > DEVICE_PATH_MAX)
    {
        // A cut path would name another interface, or none: refuse it whole.
        DebugOutput("DeviceNotifier: path of %zu characters refused [%s]\n", info.path.size(), info.path.c_str());
        return;
    }
    DeviceNotifierEntry* entry = findByPath(notifier, info.path);
    if (entry == nullptr)
    {
        entry = new (std::nothrow) DeviceNotifierEntry{};
        if (entry == nullptr)
            return;
        GfListInit(&entry->link);
        entry->interfaceClass = notifier->interfaceClass;
        // The size check above bounds this copy, which includes the terminator.
        std::memcpy(entry->path, info.path.c_str(), info.path.size() + 1);
        GfListAppend(&notifier->entries, &entry->link);
    }
    if ((entry->state & DEVICE_ENTRY_PRESENT) != 0)
        return;  // already reported: an arrival is reported once
    // Set before the callback, so that it sees the entry as present and a repeated arrival is
    // ignored.
    entry->state = DEVICE_ENTRY_PRESENT;
    if (notifier->callback != nullptr)
        notifier->callback(DEVICE_EVENT_ARRIVED, entry);
}

void removed(DeviceNotifier* notifier, const platform::HidInterfaceInfo& info)
{
    if (DeviceNotifierEntry* entry = findByPath(notifier, info.path))
        removeEntry(notifier, entry);
}

/** Runs on the watcher thread. */
void onMonitorEvent(DeviceNotifier* notifier, platform::HidMonitorEvent event, const platform::HidInterfaceInfo* info)
{
    // Done at the first event because this is where the code runs on the watcher thread;
    // DeviceNotifierStart runs on its caller's.
    if (!notifier->priorityRaised)
    {
        notifier->priorityRaised = true;
        platform::raiseCurrentThreadPriority(platform::ThreadPriority::timeCritical);
    }
    switch (event)
    {
    case platform::HidMonitorEvent::arrived:
        if (info != nullptr)
            arrived(notifier, *info);
        break;
    case platform::HidMonitorEvent::removed:
        if (info != nullptr)
            removed(notifier, *info);
        break;
    case platform::HidMonitorEvent::initialEnumerationDone:
        if (notifier->callback != nullptr)
            notifier->callback(DEVICE_EVENT_FIRST_ENUMERATION, nullptr);
        break;
    }
}
} // namespace

int DeviceNotifierStart(DeviceNotifier* notifier, std::uint32_t interfaceClass, DeviceNotifierCallback callback)
{
    if (notifier == nullptr)
        return EINVAL;
    // The list and the fields are set up before the monitor starts, since its events use them. The
    // monitor keeps the bare pointer, so the notifier must stay in place until DeviceNotifierStop.
    GfListInit(&notifier->entries);
    notifier->classCount = 1;
    notifier->interfaceClass = interfaceClass;
    notifier->callback = callback;
    notifier->priorityRaised = false;
    int error = 0;
    notifier->monitor = platform::hidBackend().startMonitor(
        [notifier](platform::HidMonitorEvent event, const platform::HidInterfaceInfo* info) {
            onMonitorEvent(notifier, event, info);
        },
        &error);
    if (notifier->monitor == nullptr)
    {
        DeviceNotifierStop(notifier);
        // Returns an errno value, with EIO standing in when the backend gave no reason.
        return error != 0 ? error : EIO;
    }
    return 0;
}

void DeviceNotifierStop(DeviceNotifier* notifier)
{
    if (notifier == nullptr)
        return;
    // The watcher thread ends first, so the entries are never touched by two
    // threads at once.
    notifier->monitor.reset();
    // Entries still present are reported as removed here. A second stop finds the list empty and
    // does nothing.
    while (GfListLink* link = GfListFirst(&notifier->entries))
        removeEntry(notifier, entryOf(link));
}
