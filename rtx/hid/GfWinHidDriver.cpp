/*
 * Connects the framework's mails to one selected HID interface. Detector events enter a ring on
 * the detector's thread; the message thread drains it, checks each arriving interface and selects
 * one that passes the filters if none is selected yet. From then on, transmit cuts mail frames
 * into queued output reports, and the received-reports event feeds input reports through one
 * assembly to rebuild mails. Reader threads see the selection only through an atomic pointer. The
 * events must exist before the detector starts, and may be deleted only after the detector has
 * stopped and the device's I/O object is closed.
 */
#include "rtx/hid/GfWinHidDriver.h"

#include "rtx/hid/WinHidFrame.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

GfDriverClass GfWinHidDriver = {
    { GF_BASE_DRIVER, GF_DRIVER_BASE_VERSION, sizeof(GfDriverClass), "GfWinHidDriver", 0x100, sizeof(GfDriverClass),
      &WinHidInitialize, &WinHidTerminate, 0, { nullptr, nullptr } },
    0,
    &WinHidTransmit,
    { nullptr, nullptr },
    "",
    GF_ANY_DEVICE_ID,
    &WinHidDevicePath,
    &WinHidDeviceList,
};

namespace
{
// With 16 entries the mask is 15. Since 16 divides 256, the ring position stays continuous when an
// 8-bit index wraps: index 255 uses entry 15 and the following index 0 uses entry 0.
constexpr std::uint8_t kRingMask = WINHID_EVENT_RING_SIZE - 1;
static_assert((WINHID_EVENT_RING_SIZE & kRingMask) == 0, "ring indices are masked");
// Strings are read as the HID class gives them: 50 UTF-16 units with the terminator.
constexpr std::size_t kStringUnits = 49;
constexpr std::uint8_t kPadding = 0xEE;

// --- Device records (message thread) ----------------------------------------
GfListLink devices = { &devices, &devices };

// --- Event ring --------------------------------------------------------------
// The indices run freely over 8 bits and are masked into the ring, so that
// all 16 entries can be in use: equal indices mean empty, a difference of 16
// means full.
WinHidEvent ring[WINHID_EVENT_RING_SIZE];
std::atomic<std::uint8_t> writeIndex{ 0 }; // advanced by the detector callback only
std::atomic<std::uint8_t> readIndex{ 0 };  // advanced by the ring handling only
// Signalled after each handled entry, even when nobody waits, so a waiter must check the indices
// again after waking.
platform::Event* ringSpace = nullptr;      // auto reset: an entry was freed
platform::Event* ringClosing = nullptr;    // manual reset: terminating, waits for room must end

// --- Events handed to the host ----------------------------------------------
platform::Event* receivedReports = nullptr; // manual reset
// Null outside the span from initialize to terminate; the detector callback and WinHidDeviceEvents
// both take null as "not running".
platform::Event* deviceEvents = nullptr;    // manual reset

// --- The selected device (message thread; the I/O object is read by reader threads) ---
platform::HidHandlePtr selectedKey;
// Owned by the driver from select to deselect. Reader threads only compare this pointer and do not
// follow it.
std::atomic<HidIoDevice*> selectedIo{ nullptr };
std::uint16_t inputLength = 0;
std::uint16_t outputLength = 0;
std::uint8_t inputId = 0;
std::uint8_t outputId = 0;
std::uint8_t* receiveBuffer = nullptr;
char selectedPath[DEVICE_PATH_MAX + 1] = "";
// Holds the frame being rebuilt across input reports; reset on every change of selection so that
// bytes of two devices never mix.
WinHidAssembly assembly;

bool deviceLines() { return (GfTraceFlags.classes & TRACE_DEVICE) != 0; }
bool reportDumps() { return (GfTraceFlags.output & TRACE_REPORT_DUMP) != 0; }

// The cast holds only while link is the first member of WinHidDevice.
WinHidDevice* recordOf(GfListLink* link) { return reinterpret_cast<WinHidDevice*>(link); }

// Looks a record up by the address of its handle. The record shares ownership of that handle, so
// the address cannot be reused for another interface while the record exists.
WinHidDevice* findRecord(const platform::HidHandle* key)
{
    if (key == nullptr)
        return nullptr;
    for (GfListLink* link = GfListFirst(&devices); link != nullptr; link = GfListNext(&devices, link))
        if (recordOf(link)->key.get() == key)
            return recordOf(link);
    return nullptr;
}

void freeRecord(WinHidDevice* record)
{
    GfListRemove(&record->link);
    delete record;
}

void freeRecords()
{
    // Starts from the head each time, because the link just visited is deleted with its record.
    while (GfListLink* link = GfListFirst(&devices))
        freeRecord(recordOf(link));
}

/** A device text as the HID class gives it: at most 49 units, each unit its low byte. */
std::string deviceText(platform::HidHandle& handle, int (platform::HidHandle::*query)(std::u16string&))
{
    std::u16string text;
    if ((handle.*query)(text) != 0)
        return {};
    std::string bytes;
    // Stops at an embedded zero unit as well as at the limit. Keeping the low byte turns a unit
    // such as 0x20AC into 0xAC.
    for (std::size_t i = 0; i < text.size() && i < kStringUnits && text[i] != 0; ++i)
        bytes.push_back(static_cast<char>(text[i] & 0xFF));
    return bytes;
}

// Returns null only when memory runs out. A text the device does not supply becomes an empty
// string and does not prevent the record.
WinHidDevice* makeRecord(const platform::HidHandlePtr& key, std::uint16_t vendorId, std::uint16_t productId)
{
    auto* record = new (std::nothrow) WinHidDevice{};
    if (record == nullptr)
        return nullptr;
    GfListInit(&record->link);
    record->key = key;
    const std::string manufacturer = deviceText(*key, &platform::HidHandle::getManufacturerString);
    const std::string product = deviceText(*key, &platform::HidHandle::getProductString);
    const std::string serial = deviceText(*key, &platform::HidHandle::getSerialNumberString);
    std::snprintf(record->name, sizeof record->name, "%s %s", manufacturer.c_str(), product.c_str());
    std::snprintf(record->serial, sizeof record->serial, "%s", serial.c_str());
    // Vendor 0x1234 with product 0x5678 gives 0x12345678, the form that deviceIdFilter is compared
    // with.
    record->id = (static_cast<std::uint32_t>(vendorId) << 16) | productId;
    GfListAppend(&devices, &record->link);
    return record;
}

// Both filters must accept. A null or empty serial filter accepts any serial; otherwise the match
// is exact and against the stored serial, which is cut to 19 characters.
bool passesFilters(const WinHidDevice* record)
{
    const GfDriverClass& self = GfWinHidDriver;
    const bool idAccepted = self.deviceIdFilter == GF_ANY_DEVICE_ID || self.deviceIdFilter == record->id;
    const bool serialAccepted = self.serialFilter == nullptr || self.serialFilter[0] == '\0'
                                || std::strcmp(self.serialFilter, record->serial) == 0;
    return idAccepted && serialAccepted;
}

bool isSelected() { return selectedKey != nullptr; }

// Takes over io, which deselect closes later. Lengths, buffer and assembly are prepared before the
// pointer is published, and publishing comes before the wake-up, or the reader callback could
// still miss the match.
void select(const platform::HidHandlePtr& key, HidIoDevice* io, const char* path)
{
    selectedKey = key;
    inputLength = io->inputReportLength;
    outputLength = io->outputReportLength;
    inputId = io->inputReportId;
    outputId = io->outputReportId;
    // At least one byte is requested, so a null buffer can only mean a failed allocation;
    // WinHidReceive tests for it.
    receiveBuffer = static_cast<std::uint8_t*>(std::calloc(inputLength != 0 ? inputLength : 1, 1));
    std::snprintf(selectedPath, sizeof selectedPath, "%s", path != nullptr ? path : "");
    WinHidAssemblyReset(&assembly);
    selectedIo.store(io, std::memory_order_release);
    // Reports that came in before the object was known as the selected one
    // woke nobody: look at the queue once now.
    receivedReports->signal();
    // Announced last, when path, lengths and I/O object are already in place for a host that
    // reacts at once.
    GfDriverPresence(&GfWinHidDriver, GF_DEVICE_PRESENT);
}

void deselect()
{
    // The pointer is cleared first, so a reader still running no longer matches it. HidIoClose
    // then waits for the I/O threads; this cannot block on the framework lock held here, because
    // WinHidReportReceived does not take it.
    HidIoDevice* io = selectedIo.exchange(nullptr, std::memory_order_acq_rel);
    HidIoClose(io);
    std::free(receiveBuffer);
    receiveBuffer = nullptr;
    selectedKey.reset();
    selectedPath[0] = '\0';
    WinHidAssemblyReset(&assembly);
    GfDriverPresence(&GfWinHidDriver, GF_DEVICE_ABSENT);
}

void handleRemoval(const WinHidEvent& event)
{
    // Without this test an event with no handle would equal an empty selectedKey and announce an
    // absence although nothing was selected.
    if (event.key == nullptr)
        return;
    if (WinHidDevice* record = findRecord(event.key.get()))
        freeRecord(record);
    // Only an arrival event selects a device, so other recorded interfaces are not tried here.
    if (event.key == selectedKey)
        deselect();
}

void handleArrival(const WinHidEvent& event)
{
    HidIoDevice* io = nullptr;
    // Opening comes first, so every later exit must close io until select takes it over. On
    // failure HidIoInit has already cleaned up and left io null.
    const std::uint32_t result = HidIoInit(event.key, &WinHidReportReceived, 0, &io);
    if (result != HIDIO_SUCCESS)
    {
        GfTraceInfo("HidIoInit failed 0x%X", result);
        return;
    }

    std::u16string eai;
    const int error = event.key->getIndexedString(WINHID_EAI_STRING_INDEX, eai);
    if (error != 0)
    {
        GfTraceInfo("WinHid: RTX EAI not found for %04X:%04X", event.vendorId, event.productId);
        HidIoClose(io);
        return;
    }
    // The size test must come first, as it guards the three index reads. "RTX1" passes, "RT" does
    // not.
    if (eai.size() < 3 || eai[0] != u'R' || eai[1] != u'T' || eai[2] != u'X')
    {
        HidIoClose(io);
        return;
    }

    // A repeated arrival with the same handle reuses its record, so the device list shows it once.
    WinHidDevice* record = findRecord(event.key.get());
    if (record == nullptr)
    {
        record = makeRecord(event.key, event.vendorId, event.productId);
        if (record == nullptr)
        {
            HidIoClose(io);
            return;
        }
        if (deviceLines())
            GfTraceInfo("WinHid: %s [0x%X] [%s]", record->name, record->id, record->serial);
    }

    // The record is made before this test because the filters read its id and serial.
    if (isSelected() || !passesFilters(record))
    {
        HidIoClose(io);  // the record stays, so that its removal is recognised
        return;
    }
    const std::size_t pathLength = event.path != nullptr ? std::strlen(event.path) : 0;
    if (pathLength > DEVICE_PATH_MAX)
    {
        // A cut path would name another interface: refuse the device instead.
        GfTraceInfo("WinHid: path of %zu characters refused", pathLength);
        HidIoClose(io);
        return;
    }
    select(event.key, io, event.path);
}

void handleEvent(const WinHidEvent& event)
{
    switch (event.type)
    {
    case WINHID_EVENT_REMOVED:
        handleRemoval(event);
        break;
    case WINHID_EVENT_ARRIVED:
        if (event.key != nullptr)
            handleArrival(event);
        break;
    case WINHID_EVENT_FIRST_ENUMERATION:
        // Tells the host that no usable device was found, or that one is still missing.
        GfDriverPresence(&GfWinHidDriver, GF_DEVICE_REANNOUNCE);
        break;
    case WINHID_EVENT_OPEN_FAILED:
        GfTraceInfo("HID device error: VID=%04X PID=%04X", event.vendorId, event.productId);
        break;
    default:
        break;
    }
}

/** Handles every ring entry written so far; framework lock held. */
void handleRing()
{
    std::uint8_t read = readIndex.load(std::memory_order_relaxed);
    while (read != writeIndex.load(std::memory_order_acquire))
    {
        // Handled in place: the writer cannot reuse this entry until readIndex moves past it.
        WinHidEvent& event = ring[read & kRingMask];
        handleEvent(event);
        std::free(event.path);
        event.path = nullptr;
        event.key.reset();
        read = static_cast<std::uint8_t>(read + 1);
        // Stored only after path and key are released. The release order lets the writer see the
        // entry emptied before it counts as free.
        readIndex.store(read, std::memory_order_release);
        if (ringSpace != nullptr)
            ringSpace->signal();
    }
}

// Returns null for an event that cannot be used as well as for lack of memory, so callers need
// only a null test.
platform::Event* makeEvent(platform::Event::Reset mode)
{
    auto* event = new (std::nothrow) platform::Event(mode);
    if (event != nullptr && !event->valid())
    {
        delete event;
        return nullptr;
    }
    return event;
}

void deleteEvent(platform::Event*& event)
{
    delete event;
    event = nullptr;
}

// The hooks are optional for the host; without them the event is simply not registered.
void addWaitEvent(platform::Event* event, GfEventCallback callback)
{
    if (event != nullptr && GfAddWaitEventHook != nullptr)
        GfAddWaitEventHook(event, callback);
}

void removeWaitEvent(platform::Event* event)
{
    if (event != nullptr && GfRemoveWaitEventHook != nullptr)
        GfRemoveWaitEventHook(event);
}

// Must run before the assembly is reset, since task and mail are read from its buffer. The mail
// length is the frame's L less 3: an L of 10 delivers 7.
void deliverFrame()
{
    // A frame that completes while another driver is active has nobody to go to.
    if (GfActiveDriver() == &GfWinHidDriver)
        GfMailDeliver(assembly.buffer[WINHID_FRAME_TASK], assembly.buffer + WINHID_FRAME_MAIL,
                      static_cast<std::uint16_t>(WinHidFrameL(&assembly) - 3));
}
} // namespace

// ---------------------------------------------------------------------------

void WinHidInitialize(GfClassDescriptor* self)
{
    GfLock();
    freeRecords();
    // Ends an earlier run, so initializing twice does not leak events or a device. On a first call
    // it finds nulls and does little. It locks again inside this lock, which therefore has to be
    // re-entrant.
    WinHidTerminate(self);

    receivedReports = makeEvent(platform::Event::Reset::manual);
    deviceEvents = makeEvent(platform::Event::Reset::manual);
    ringSpace = makeEvent(platform::Event::Reset::automatic);
    ringClosing = makeEvent(platform::Event::Reset::manual);
    if (receivedReports == nullptr || deviceEvents == nullptr || ringSpace == nullptr || ringClosing == nullptr)
    {
        GfTraceInfo("WinHidInitialize failed 0x%X", static_cast<unsigned>(ENOMEM));
        WinHidTerminate(self);
        GfUnlock();
        return;
    }
    addWaitEvent(receivedReports, &WinHidReceive);
    addWaitEvent(deviceEvents, &WinHidDeviceEvents);

    // Started last, because the callback may run on the detector's thread at once and drops events
    // while deviceEvents is null.
    const int error = HidNotStart(&WinHidDetectorCallback);
    if (error != 0)
    {
        GfTraceInfo("WinHidInitialize failed 0x%X", static_cast<unsigned>(error));
        WinHidTerminate(self);
    }
    GfUnlock();
}

void WinHidTerminate(GfClassDescriptor*)
{
    GfLock();
    // A detector callback that waits for room in the ring gives up now.
    if (ringClosing != nullptr)
        ringClosing->signal();
    // The signal above has to precede this call: the message thread is busy here and frees no ring
    // entries, so a callback waiting for room would otherwise never return.
    HidNotStop();

    removeWaitEvent(receivedReports);
    if (deviceEvents != nullptr)
    {
        removeWaitEvent(deviceEvents);
        handleRing();  // the removals of HidNotStop let go of the selected device
    }
    // A removal that found no room in the ring still must not leave the
    // device's threads running.
    if (isSelected() || selectedIo.load() != nullptr)
        deselect();
    // Reader threads signal this event; all of them have ended by now.
    deleteEvent(receivedReports);
    // No callback can signal these any more, as the detector has stopped.
    deleteEvent(deviceEvents);
    deleteEvent(ringSpace);
    deleteEvent(ringClosing);
    for (WinHidEvent& event : ring)
    {
        std::free(event.path);
        event.path = nullptr;
        event.key.reset();
    }
    // Empties the ring by catching up with the writer; the indices need not restart at zero. The
    // loop above has already released what skipped entries held.
    readIndex.store(writeIndex.load());
    freeRecords();
    GfUnlock();
}

std::uint8_t WinHidTransmit(GfClassDescriptor*, GfMailHeader* mail)
{
    if (mail == nullptr)
        return 1;
    GfLock();
    const std::uint8_t* frame = GfMailFrame(mail);
    const std::size_t frameLength = GfMailFrameLength(mail);
    // An output report must carry at least one frame byte after its id.
    const std::size_t perReport = outputLength > 1 ? outputLength - 1u : 0;
    std::size_t sent = 0;
    while (perReport != 0 && sent < frameLength)
    {
        HidIoDevice* io = selectedIo.load(std::memory_order_relaxed);
        if (io == nullptr)
            break;
        HidIoReport* report = HidIoAllocReport(outputLength);
        if (report == nullptr)
            break;
        std::uint8_t* bytes = HidIoReportBytes(report);
        // Fills the whole report before id and slice are copied over it. A 100-byte frame at
        // length 64 goes out as 63 and 37 bytes, the second report ending in 26 padding bytes.
        std::memset(bytes, kPadding, outputLength);
        bytes[0] = outputId;
        const std::size_t slice = std::min(perReport, frameLength - sent);
        std::memcpy(bytes + 1, frame + sent, slice);
        sent += slice;
        if (reportDumps())
        {
            GfTraceInfo("WinHid TX: ");
            GfTraceHex(bytes, outputLength);
        }
        // Hands the report over to the writer thread, which frees it; bytes must not be touched
        // afterwards, so the dump comes first.
        HidIoOutputReport(io, report);
    }
    GfUnlock();
    return 1;
}

// Points into the driver's own buffer, whose text changes with the next selection or removal; a
// caller that keeps it needs a copy.
const char* WinHidDevicePath(GfClassDescriptor*) { return selectedPath; }

std::uint32_t WinHidDeviceList(GfClassDescriptor*, char* list, std::uint32_t size)
{
    GfLock();
    std::uint32_t count = 0;
    std::size_t used = 0;
    if (list != nullptr && size != 0)
        list[0] = '\0';
    for (GfListLink* link = GfListFirst(&devices); link != nullptr; link = GfListNext(&devices, link))
    {
        ++count;
        // Once the text is full, or without a list, records are still counted, so the result can
        // exceed the lines written.
        if (list == nullptr || used + 1 >= size)
            continue;
        const WinHidDevice* record = recordOf(link);
        const int n = std::snprintf(list + used, size - used, "%s [0x%X] [%s]\n", record->name, record->id,
                                    record->serial);
        // snprintf returns the untruncated length, hence the clamp: with size 32, a first line of
        // 40 characters sets used to 31, and later records are only counted.
        if (n > 0)
            used = std::min<std::size_t>(used + static_cast<std::size_t>(n), size - 1);
    }
    GfUnlock();
    return count;
}

void WinHidReceive(GfEventHandle, std::uintptr_t, std::uintptr_t)
{
    GfLock();
    if (receivedReports == nullptr)
    {
        GfUnlock();  // posted before the driver terminated
        return;
    }
    // Reset before draining: a report queued during the loop signals again, while a reset
    // afterwards could erase that signal and leave the report waiting.
    receivedReports->reset();
    while (isSelected() && receiveBuffer != nullptr)
    {
        HidIoDevice* io = selectedIo.load(std::memory_order_relaxed);
        if (io == nullptr)
            break;
        // HIDIO_SUCCESS means that the queue is now empty, yet this report still has to be
        // assembled; the next round ends the loop with HIDIO_NOTHING_QUEUED.
        const std::uint32_t result = HidIoInputReport(io, receiveBuffer, inputLength);
        if (result == HIDIO_NOTHING_QUEUED)
            break;
        if (result != HIDIO_SUCCESS && result != HIDIO_MORE_DATA)
        {
            GfTraceInfo("HidIoInputReport 0x%X", result);
            break;
        }
        if (reportDumps())
        {
            GfTraceInfo("WinHid RX: ");
            GfTraceHex(receiveBuffer, inputLength);
        }
        if (inputLength < 2)
            continue;  // no frame bytes after the report id
        // The report id is skipped. Each break below leaves only the switch, so draining goes on
        // after a bad frame.
        switch (WinHidAssemble(&assembly, receiveBuffer + 1, inputLength - 1u))
        {
        case WINHID_FRAME_INCOMPLETE:
            break;
        case WINHID_FRAME_BAD_DLE:
            GfTraceInfo("Bad DLE %02x", assembly.buffer[0]);
            WinHidAssemblyReset(&assembly);
            break;
        case WINHID_FRAME_BAD_SIZE:
            GfTraceInfo("Bad RX size %u", static_cast<unsigned>(WinHidFrameL(&assembly)));
            WinHidAssemblyReset(&assembly);
            break;
        case WINHID_FRAME_COMPLETE:
            deliverFrame();
            WinHidAssemblyReset(&assembly);
            break;
        }
    }
    GfUnlock();
}

void WinHidDeviceEvents(GfEventHandle, std::uintptr_t, std::uintptr_t)
{
    GfLock();
    if (deviceEvents != nullptr)
    {
        // Reset before handling, so that an entry written meanwhile raises the event again.
        deviceEvents->reset();
        handleRing();
    }
    GfUnlock();
}

void WinHidDetectorCallback(std::uint32_t type, DeviceNotifierEntry* entry, const HidNotInfo* info)
{
    if (deviceEvents == nullptr)
        return;
    // Relaxed is enough for the writer's own index. The fill level is the 8-bit difference,
    // correct across a wrap: write 2 and read 242 give 16, which is full.
    const std::uint8_t write = writeIndex.load(std::memory_order_relaxed);
    // Never overwrite an entry that has not been handled: wait for room, and
    // give the event up only when the driver is going away.
    while (static_cast<std::uint8_t>(write - readIndex.load(std::memory_order_acquire)) >= WINHID_EVENT_RING_SIZE)
    {
        platform::Event* waits[] = { ringSpace, ringClosing };
        // Result 0 is ringSpace; anything else is the closing event or a failed wait, and ends the
        // attempt.
        if (platform::waitAny(waits, 2, platform::kWaitForever) != 0)
        {
            GfTraceInfo("WinHid: event ring full, event %u dropped", static_cast<unsigned>(type));
            return;
        }
    }
    WinHidEvent& event = ring[write & kRingMask];
    // Stored untranslated, so the detector's numbers must stay equal to the WINHID_EVENT_ values.
    event.type = static_cast<std::uint8_t>(type);
    // Sharing the handle keeps it alive, and its address unique, until the message thread has
    // handled the event, even if the detector drops its entry first.
    event.key = entry != nullptr ? entry->deviceHandle : nullptr;
    event.error = entry != nullptr ? entry->error : 0;
    // Copied because the entry belongs to the detector; handleRing or WinHidTerminate frees the
    // copy.
    event.path = entry != nullptr && entry->path[0] != '\0' ? ::strdup(entry->path) : nullptr;
    event.vendorId = info != nullptr ? info->vendorId : 0;
    event.productId = info != nullptr ? info->productId : 0;
    event.version = info != nullptr ? info->versionNumber : 0;
    event.value = info != nullptr ? info->value : 0;
    // Publishes the filled entry: the release store pairs with the acquire load in handleRing, so
    // no field may be written after it.
    writeIndex.store(static_cast<std::uint8_t>(write + 1), std::memory_order_release);
    deviceEvents->signal();
}

void WinHidReportReceived(HidIoDevice* device, std::uintptr_t, std::uint32_t)
{
    // Reports of an object not yet selected wake nobody but stay in its queue; select signals once
    // to catch up on them.
    if (device != nullptr && device == selectedIo.load(std::memory_order_acquire))
        receivedReports->signal();
}
