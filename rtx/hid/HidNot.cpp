/*
 * Turns raw arrivals from the device watcher into opened interfaces for the transport. An arriving
 * HID entry goes through onEntry to examine, which probes it, looks up its usage page and ids in
 * the table and, unless the matching row says otherwise, opens it again and leaves the handle in
 * the entry. Other events go straight to the transport. One watcher and one callback serve the
 * whole program, so a new start first ends the running detection.
 */
#include "rtx/hid/HidNot.h"

#include "rtx/hid/DebugOutput.h"

#include <cerrno>
#include <new>

const HidNotMatch HidNotMatchTable[] = {
    { 0x0000, 0x0000, HIDNOT_NO_EXCLUSIVE_OPEN | HIDNOT_MATCH_BY_IDS, HIDNOT_RTX_EAI_USAGE_PAGE, 0 },
};
const std::size_t HidNotMatchCount = sizeof HidNotMatchTable / sizeof HidNotMatchTable[0];

namespace
{
HidNotCallback transportCallback = nullptr;
DeviceNotifier* notifier = nullptr;

// The first row that fits wins. The usage page must always be equal; after that, equal ids count
// only with HIDNOT_MATCH_BY_IDS, while a row with both ids 0 takes any device. With the row above,
// ids 0x1234 and 0x0001 match on page 0xFF58 but not on page 0x0001.
const HidNotMatch* findMatch(const platform::HidAttributes& attributes, std::uint16_t usagePage)
{
    for (std::size_t i = 0; i < HidNotMatchCount; ++i)
    {
        const HidNotMatch& m = HidNotMatchTable[i];
        if (m.usagePage != usagePage)
            continue;
        const bool sameIds = m.vendorId == attributes.vendorId && m.productId == attributes.productId;
        const bool anyDevice = m.vendorId == 0 && m.productId == 0;
        if ((sameIds && (m.flags & HIDNOT_MATCH_BY_IDS) != 0) || anyDevice)
            return &m;
    }
    return nullptr;
}

void report(std::uint32_t event, DeviceNotifierEntry* entry, const HidNotInfo* info)
{
    if (transportCallback != nullptr)
        transportCallback(event, entry, info);
}

void examine(DeviceNotifierEntry* entry)
{
    platform::HidBackend& backend = platform::hidBackend();
    int error = 0;
    platform::HidHandlePtr probe = backend.open(entry->path, platform::HidShare::shared, &error);
    if (probe == nullptr)
    {
        DebugOutput("HidNot: CreateFile(shared) failed 0x%X=%u [%s]\n", static_cast<unsigned>(error),
                    static_cast<unsigned>(error), entry->path);
        return;
    }
    platform::HidAttributes attributes;
    const int attributeError = probe->getAttributes(attributes);
    // Stays 0 when the capabilities cannot be read; no row asks for page 0, so such an interface
    // is dropped without a report.
    std::uint16_t usagePage = 0;
    if (attributeError == 0)
    {
        platform::HidCapabilities caps;
        if (probe->getCapabilities(caps) == 0)
            usagePage = caps.usagePage;
    }
    // The probe has to be closed before the opens below, since an exclusive open fails while
    // another handle to the interface exists.
    probe->close();
    if (attributeError != 0)
    {
        DebugOutput("HidNot: HidD_GetAttributes failed 0x%X=%u [%s]\n", static_cast<unsigned>(attributeError),
                    static_cast<unsigned>(attributeError), entry->path);
        return;
    }

    const HidNotMatch* match = findMatch(attributes, usagePage);
    if (match == nullptr)
        return;
    const HidNotInfo info = { attributes.vendorId, attributes.productId, attributes.versionNumber, match->value };
    if ((match->flags & HIDNOT_REPORT_WITHOUT_OPEN) != 0)
    {
        report(DEVICE_EVENT_ARRIVED, entry, &info);
        return;
    }
    platform::HidHandlePtr handle;
    if ((match->flags & HIDNOT_NO_EXCLUSIVE_OPEN) == 0)
        handle = backend.open(entry->path, platform::HidShare::exclusive, &error);
    if (handle == nullptr)
        handle = backend.open(entry->path, platform::HidShare::shared, &error);
    if (handle == nullptr)
    {
        DebugOutput("HidNot: CreateFile(exclusive) failed 0x%X=%u [%s]\n", static_cast<unsigned>(error),
                    static_cast<unsigned>(error), entry->path);
        entry->error = error;
        report(DEVICE_EVENT_OPEN_FAILED, entry, &info);
        return;
    }
    // The handle must be in the entry before the report, because the callback finds it there.
    entry->deviceHandle = std::move(handle);
    report(DEVICE_EVENT_ARRIVED, entry, &info);
}

void onEntry(std::uint32_t event, DeviceNotifierEntry* entry)
{
    if (event == DEVICE_EVENT_ARRIVED && entry != nullptr && entry->interfaceClass == DEVICE_CLASS_HID)
        examine(entry);
    else
        report(event, entry, nullptr);
}
} // namespace

int HidNotStart(HidNotCallback transport)
{
    // Stopping before the callback is replaced lets the old detection's removals still reach the
    // old transport.
    HidNotStop();
    transportCallback = transport;
    notifier = new (std::nothrow) DeviceNotifier{};
    if (notifier == nullptr)
        return ENOMEM;
    const int error = DeviceNotifierStart(notifier, DEVICE_CLASS_HID, &onEntry);
    if (error != 0)
    {
        delete notifier;
        notifier = nullptr;
    }
    return error;
}

void HidNotStop()
{
    if (notifier == nullptr)
        return;
    DeviceNotifierStop(notifier);
    delete notifier;
    notifier = nullptr;
}
